// A file whose holes can't be told (its file system tells none of its runs) is overwritten over its
// whole length: on a volume too small for that, the pass is cut short for want of room. What it
// wrote is given back before the job goes on, so the volume is no fuller than it was; the file
// stays under its name, with its length and with what the pass did not reach.
#include "engine/file_writer.h"
#include "tests/support/failing_file_stream.h"
#include "tests/support/mount.h"
#include "tests/support/sandbox.h"
#include "vandel/files.h"
#include "vandel/os_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace oblivar::test;

uint64_t all_free_bytes(const std::wstring& folder) {
    struct vandel::volume_info info;
    return vandel::volume_info(folder, info) ? info.free_total_bytes : 0;
}

TEST(file_writer_give_back, a_pass_cut_short_for_want_of_room_gives_back_what_it_took) {
    sandbox sb;
    scoped_tmpfs fs(sb, sb.path(L"fs"), 1024);
    if (!fs.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::wstring file = sb.path(L"fs/vm.img");
    const off_t tail_at = 60 << 20;
    const std::string tail = pattern_bytes(4096, "OBLIVAR-UNREACHED-");
    write_bytes(file, pattern_bytes(4096, "OBLIVAR-HEAD-"));
    {
        const int fd = ::open(vandel::to_os_bytes(file).c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), tail_at), static_cast<ssize_t>(tail.size()));
        ::close(fd);
    }
    const uint64_t before = all_free_bytes(fs.path());

    sb.require_inside(file);
    auto stream = std::make_unique<failing_file_stream>();
    stream->hide_runs();
    olvex::file_writer w(olvex::writer_overwrite, 3, std::move(stream));
    ASSERT_EQ(w.open(file, 1, 0), 0);
    while (w.step(false)) {
    }
    EXPECT_EQ(w.result(), olvex::err_too_many_write_errors);
    EXPECT_TRUE(w.met_full_disk());
    EXPECT_LT(all_free_bytes(fs.path()), 65536u);

    EXPECT_EQ(w.close(), 0);
    EXPECT_EQ(w.result_note(), L"The disk is full.");
    EXPECT_GE(all_free_bytes(fs.path()), before);
    EXPECT_EQ(vandel::file_size(file), tail_at + static_cast<int64_t>(tail.size()));
    EXPECT_EQ(read_bytes(file).substr(static_cast<size_t>(tail_at)), tail);
}

}  // namespace
