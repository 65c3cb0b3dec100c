// A real loop device's own word on what it writes to, asked through its node, as root: over an
// image of the sandbox, and over a block device (a node of that first loop device, made in the
// sandbox); the machine's /sys and the tree below each. A node under the device's name that is
// another device tells nothing; a detached device writes nowhere.
#include "tests/support/mount.h"
#include "tests/support/sandbox.h"
#include "vandel/os_text.h"
#include "vandel/posix/device_tree.h"
#include "vandel/posix/system_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace {

using namespace oblivar::test;
using vandel::posix::block_device;
using vandel::posix::device_kind;
using vandel::posix::devices_found;
using vandel::posix::loop_backing;

std::string os(const std::wstring& s) { return vandel::to_os_bytes(s); }

struct stat stat_of(const std::wstring& path) {
    struct stat st {};
    EXPECT_EQ(stat(os(path).c_str(), &st), 0) << os(path);
    return st;
}

TEST(loop_device, tells_what_it_writes_to_over_a_file_and_over_a_block_device) {
    sandbox sb;
    write_bytes(sb.path(L"disk.img"), std::string(1 << 20, 'd'));
    const scoped_loop_device loop(sb, sb.path(L"disk.img"));
    if (!loop.attached()) GTEST_SKIP() << "cannot attach a loop device here";
    const struct stat image = stat_of(sb.path(L"disk.img"));
    const uint64_t first = stat_of(loop.device()).st_rdev;
    // A loop device over a node of the first one, which the sandbox holds.
    if (mknod(os(sb.path(L"node")).c_str(), S_IFBLK | 0600, static_cast<dev_t>(first)) != 0)
        GTEST_SKIP() << "cannot make a device node in the sandbox";
    auto outer = std::make_unique<scoped_loop_device>(sb, sb.path(L"node"));
    if (!outer->attached()) GTEST_SKIP() << "cannot attach a loop device over a block device here";
    const uint64_t second = stat_of(outer->device()).st_rdev;

    const vandel::posix::device_tree tree;
    const vandel::posix::device_asker kernel;
    block_device over_file, over_device;
    ASSERT_TRUE(tree.look(first, over_file));
    ASSERT_TRUE(tree.look(second, over_device));
    EXPECT_EQ(over_file.kind, device_kind::loop);
    EXPECT_EQ(over_file.backing_file, vandel::posix::real_path(os(sb.path(L"disk.img"))));

    loop_backing said;
    ASSERT_TRUE(kernel.ask_loop(over_file, said));
    EXPECT_TRUE(said.attached);
    EXPECT_EQ(said.device, static_cast<uint64_t>(image.st_dev));
    EXPECT_EQ(said.inode, static_cast<uint64_t>(image.st_ino));
    EXPECT_EQ(said.block, 0u);
    ASSERT_TRUE(kernel.ask_loop(over_device, said));
    EXPECT_TRUE(said.attached);
    EXPECT_EQ(said.block, first);

    // Below the outer device: the first one, and the file it writes into.
    devices_found below;
    ASSERT_TRUE(tree.devices_below(second, below, false));
    EXPECT_EQ(below.devices, (std::set<uint64_t>{first, second}));
    EXPECT_EQ(below.files, (std::set<std::pair<uint64_t, uint64_t>>{{image.st_dev, image.st_ino}}));

    // The file, proved the one the device writes to.
    const int fd = tree.open_backing_file(over_file);
    ASSERT_GE(fd, 0);
    struct stat opened {};
    EXPECT_EQ(fstat(fd, &opened), 0);
    close(fd);
    EXPECT_EQ(opened.st_ino, image.st_ino);

    // Under the first device's name, a node of the second tells nothing of the first.
    make_dirs(sb.path(L"dev"));
    ASSERT_EQ(mknod(os(sb.path(L"dev/" + vandel::from_os_bytes(over_file.disk))).c_str(), S_IFBLK | 0600,
                    static_cast<dev_t>(second)),
              0);
    const vandel::posix::device_asker elsewhere(os(sb.path(L"dev")));
    EXPECT_FALSE(elsewhere.ask_loop(over_file, said));
    EXPECT_FALSE(said.attached);

    // Detached, it writes nowhere, and says so (unless another program took it meanwhile).
    outer.reset();
    ASSERT_TRUE(kernel.ask_loop(over_device, said));
    if (said.attached && said.block != first) GTEST_SKIP() << "the loop device was taken by another program";
    EXPECT_FALSE(said.attached);
}

}  // namespace
