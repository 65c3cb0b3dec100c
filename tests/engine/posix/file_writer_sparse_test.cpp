// Files with holes, on a small tmpfs the test mounts: what another program writes into a hole while
// the file is wiped, and a file whose holes can't be told.
#include "engine/file_writer.h"
#include "engine/scheme.h"
#include "tests/support/failing_file_stream.h"
#include "tests/support/mount.h"
#include "tests/support/posix/volume_tools.h"
#include "tests/support/sandbox.h"
#include "vandel/files.h"
#include "vandel/os_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace oblivar::test;

// The passes go over the file's runs only; before it counts as written, its runs are read again,
// and what another program wrote into a hole meanwhile is written over by every pass too.
TEST(file_writer_sparse, what_another_program_writes_into_a_hole_is_overwritten) {
    sandbox sb;
    scoped_tmpfs fs(sb, sb.path(L"fs"), 4096);
    if (!fs.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::wstring file = sb.path(L"fs/vm.img");
    write_bytes(file, pattern_bytes(65536, "OBLIVAR-HELD-"));
    ASSERT_EQ(truncate(vandel::to_os_bytes(file).c_str(), 2 << 20), 0);
    const std::string added = pattern_bytes(4096, "OBLIVAR-INTO-HOLE-");
    const int other = ::open(vandel::to_os_bytes(file).c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);

    sb.require_inside(file);
    auto stream = std::make_unique<failing_file_stream>();
    failing_file_stream* seam = stream.get();
    seam->on_transfer = [&](int64_t) {
        if (seam->write_calls() == 1) {
            EXPECT_EQ(pwrite(other, added.data(), added.size(), 1 << 20), 4096);
        }
    };
    olvex::file_writer w(olvex::writer_overwrite, 3, std::move(stream));
    const uint32_t scheme = 1 | olvex::verify_last;
    ASSERT_EQ(w.open(file, scheme, 0), 0);
    while (w.step(false)) {
    }
    ::close(other);
    EXPECT_EQ(w.result(), 0);
    EXPECT_EQ(w.bytes_total(), static_cast<uint64_t>(olvex::scheme_pass_count(scheme)) * (65536 + 4096));
    w.reset();  // closed without the cut, to look at what the passes left
    const std::string content = read_bytes(file);
    EXPECT_EQ(content.size(), 2u << 20);
    EXPECT_EQ(content.find("OBLIVAR-HELD-"), std::string::npos);
    EXPECT_EQ(content.find("OBLIVAR-INTO-HOLE-"), std::string::npos);
}

// Where the file system tells no extents (tmpfs), the runs come from seeking data and holes: a
// file of hundreds of them has each overwritten.
TEST(file_writer_sparse, every_run_of_a_file_of_hundreds_is_overwritten_where_runs_are_found_by_seeking) {
    sandbox sb;
    scoped_tmpfs fs(sb, sb.path(L"fs"), 4096);
    if (!fs.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::wstring file = sb.path(L"fs/mailbox.db");
    const std::string run = pattern_bytes(4096, "OBLIVAR-RUN-");
    {
        const int fd = ::open(vandel::to_os_bytes(file).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        for (off_t i = 0; i < 300; ++i)
            ASSERT_EQ(pwrite(fd, run.data(), run.size(), i * 16384), static_cast<ssize_t>(run.size()));
        ::close(fd);
    }

    sb.require_inside(file);
    olvex::file_writer w(olvex::writer_overwrite, 3);
    const uint32_t scheme = 1 | olvex::verify_last;
    ASSERT_EQ(w.open(file, scheme, 0), 0);
    while (w.step(false)) {
    }
    EXPECT_EQ(w.result(), 0);
    EXPECT_EQ(w.size(), 300u * 4096);
    w.reset();  // closed without the cut, to look at what the passes left
    EXPECT_EQ(read_bytes(file).find("OBLIVAR-RUN-"), std::string::npos);
}

// A file whose holes can't be told (its file system tells none of its runs) is overwritten over its
// whole length: on a volume too small for that, the pass is cut short for want of room. What it
// wrote is given back before the job goes on, so the volume is no fuller than it was; the file
// stays under its name, with its length and with what the pass did not reach.
TEST(file_writer_sparse, a_pass_cut_short_for_want_of_room_gives_back_what_it_took) {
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
