// A file that another program appends to while it is wiped, on an ext4 image the test mounts on
// the guarded loop device. The other program is a child process that holds the file open with
// O_APPEND and appends a block of marker text, written through to the medium, each time the test
// asks; the test's stream asks at a set moment of the wipe: in the middle of the first pass,
// between the passes' end and the cut, right after the cut, or at every look at the file's length.
// The raw image is scanned afterwards: where the wipe is OK, nothing of the file or of what was
// appended is left; where the file never stops growing, the wipe fails busy and the file stays
// under its own name.
#include "engine/file_writer.h"
#include "engine/scheme.h"
#include "tests/support/failing_file_stream.h"
#include "tests/support/image_scan.h"
#include "tests/support/mount.h"
#include "tests/support/sandbox.h"
#include "vandel/os_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace oblivar::test;

const std::string original_marker = "OBLIVAR-GROW-ORIGINAL-6c1d2e-";
const std::string added_marker = "OBLIVAR-GROW-ADDED-b47e90-";

// The other program: a child process with the file open for appending, which appends one block
// per request and answers once the block is on the medium.
class appender {
public:
    appender(const std::wstring& path, const std::string& block) {
        int to[2], back[2];
        const int fd = ::open(vandel::to_os_bytes(path).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0 || pipe2(to, O_CLOEXEC) != 0 || pipe2(back, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // Only system calls from here: the child of a process that may run threads.
            ::close(to[1]);
            ::close(back[0]);
            char c = 0;
            while (read(to[0], &c, 1) == 1) {
                const bool ok = write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size()) &&
                                fdatasync(fd) == 0;
                if (write(back[1], ok ? "1" : "0", 1) != 1) break;
            }
            _exit(0);
        }
        ::close(fd);
        ::close(to[0]);
        ::close(back[1]);
        to_ = to[1];
        back_ = back[0];
    }
    ~appender() {
        ::close(to_);
        ::close(back_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    appender(const appender&) = delete;
    appender& operator=(const appender&) = delete;

    bool running() const { return pid_ > 0; }
    // Has the child append a block; false when it could not.
    bool append() {
        char c = 0;
        ++count_;
        return write(to_, "a", 1) == 1 && read(back_, &c, 1) == 1 && c == '1';
    }
    int count() const { return count_; }

private:
    pid_t pid_ = -1;
    int to_ = -1;
    int back_ = -1;
    int count_ = 0;
};

TEST(file_writer_growth_image, what_another_program_appends_during_the_wipe_is_left_nowhere_or_the_wipe_fails) {
    enum class when { mid_pass, before_cut, after_cut, every_look };
    const struct {
        const char* name;
        when at;
        int32_t result;
    } rows[] = {
        {"in the middle of the first pass", when::mid_pass, 0},
        {"between the passes' end and the cut", when::before_cut, 0},
        {"right after the cut", when::after_cut, 0},
        {"at every look at its length", when::every_look, olvex::err_busy},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        sandbox sb;
        scoped_image_fs fs(sb, sb.path(L"ext4.img"), sb.path(L"mnt"), 32, "mkfs.ext4 -q -F -b 4096", "ext4");
        if (!fs.mounted()) GTEST_SKIP() << fs.failure();
        const std::wstring log = sb.path(L"mnt/app.log");
        write_bytes(log, pattern_bytes((1 << 20) + 123, original_marker));
        auto other = std::make_unique<appender>(log, pattern_bytes(64 << 10, added_marker));
        if (!other->running()) GTEST_SKIP() << "no child process can be started here";
        sync();

        auto stream = std::make_unique<failing_file_stream>();
        failing_file_stream* seam = stream.get();
        olvex::file_writer w(olvex::writer_overwrite, 3, std::move(stream));
        bool failed_append = false;
        auto append = [&] { failed_append = !other->append() || failed_append; };
        switch (r.at) {
        case when::mid_pass:
            seam->on_transfer = [&](int64_t) {
                if (seam->write_calls() == 1) append();
            };
            break;
        case when::after_cut:
            seam->on_resize = [&](int64_t size) {
                if (size == 0 && other->count() == 0) append();
            };
            break;
        case when::every_look: seam->on_size_read = append; break;
        case when::before_cut: break;
        }
        sb.require_inside(log);
        ASSERT_EQ(w.open(log, 1 | olvex::verify_last, 0), 0);
        while (w.step(false)) {
        }
        if (r.at == when::before_cut) append();
        EXPECT_EQ(w.close(), 0);
        EXPECT_FALSE(failed_append);
        EXPECT_GT(other->count(), 0);
        EXPECT_EQ(w.result(), r.result);
        if (r.result == 0) {
            EXPECT_FALSE(path_exists(log));
        } else {
            EXPECT_EQ(w.result_note(), olvex::in_use_note());
            EXPECT_TRUE(path_exists(log));  // under its own name, with what was added last
        }
        other.reset();  // the other program ends, and its hold on the volume with it
        fs.release();
        EXPECT_EQ(marker_bytes(sb.path(L"ext4.img"), original_marker), 0u);
        if (r.result == 0) {
            EXPECT_EQ(marker_bytes(sb.path(L"ext4.img"), added_marker), 0u);
        }
    }
}

}  // namespace
