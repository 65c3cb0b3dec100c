// Linux only: olvex waiting for xfs to write overwritten attribute values to their place on the
// disk, on an image the test made. The wait is told as it begins, while nothing else is printed
// for as long as it lasts; and a job killed (SIGKILL) while it waits leaves a log whose items say
// "OK" only where their values were seen on the disk: an item whose values were not says so by
// its line's "WAIT".
#include "tests/e2e/e2e.h"
#include "tests/support/mount.h"
#include "vandel/os_text.h"

#include <chrono>
#include <csignal>
#include <sys/xattr.h>
#include <thread>

namespace oblivar::test {
namespace {

class value_wait_test : public e2e_test {};

TEST_F(value_wait_test, a_job_killed_while_it_waits_leaves_no_ok_for_the_values_it_waited_for) {
    scoped_image_fs fs(sb, sb.path(L"volume.img"), sb.path(L"mnt"), 300, "mkfs.xfs -q -f", "xfs");
    if (!fs.mounted()) GTEST_SKIP() << fs.failure();
    const std::wstring file = sb.path(L"mnt/payslip.pdf"), log = sb.path(L"job.log");
    make_file(L"mnt/payslip.pdf", 5000);
    const std::string origin = "https://example.org/payslip.pdf";
    ASSERT_EQ(setxattr(vandel::to_os_bytes(file).c_str(), "user.xdg.origin.url", origin.data(), origin.size(), 0), 0);
    sb.require_inside(file);

    running_program job(own_folder() + OLVEX_PROGRAM, {L"--wipe=file", L"-k", L"--output=" + log, file}, "", io_);
    ASSERT_TRUE(job.started());
    const std::string waiting = "Waiting for the file system to write the overwritten attribute values of 1 item";
    while (!job.ended() && job.output().find(waiting) == std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(job.ended()) << "the job should still wait for its values:\n" << job.output();
    EXPECT_EQ(kill(job.process_id(), SIGKILL), 0);
    job.wait();

    const std::string written = read_bytes(log);
    EXPECT_TRUE(holds(written, L"payslip.pdf ... WAIT\n")) << written;
    EXPECT_NE(written.find(waiting), std::string::npos) << written;
    EXPECT_FALSE(holds(written, L" ... OK")) << written;
}

}  // namespace
}  // namespace oblivar::test
