// The system-disk guard of the Linux target provider on a made-up /sys: which disks and volumes
// count as the system's, wherever "/" lies (a loop device, a partition of one, a loop device over a
// block device, md, a btrfs of two devices), and everything where that can't be told.
#include "engine/posix/linux_targets.h"
#include "tests/support/posix/made_up_sys.h"
#include "tests/support/sandbox.h"
#include "vandel/os_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <sys/sysmacros.h>

namespace {

using names = std::set<std::string>;

class system_guard : public oblivar::test::sandbox_test {
protected:
    void SetUp() override {
        sys.disk("sda", 8, 0);
        sys.partition("sda", "sda1", 8, 1);
        sys.partition("sda", "sda2", 8, 2);
        sys.disk("sdb", 8, 16);
        sys.partition("sdb", "sdb1", 8, 17);
        sys.disk("sdc", 8, 32);
        sys.partition("sdc", "sdc1", 8, 33);
        // loop0 writes into inode 12 of sda2's file system, loop6 into that file too, loop5 into
        // another file there; loop4 onto sda2 itself.
        for (unsigned i = 0; i < 7; ++i) sys.disk("loop" + std::to_string(i), 7, i);
        sys.backing_file("loop0", "/images/root.img");
        kernel.loop_file(makedev(7, 0), makedev(8, 2), 12);
        sys.backing_file("loop4", "/dev/sda2");
        kernel.loop_device(makedev(7, 4), makedev(8, 2));
        sys.backing_file("loop5", "/images/other.img");
        kernel.loop_file(makedev(7, 5), makedev(8, 2), 99);
        sys.backing_file("loop6", "/images/root.img");
        kernel.loop_file(makedev(7, 6), makedev(8, 2), 12);
        // loop1 is partitioned; its file lies on the btrfs "home" of sdb1 and sdc1, whose files show
        // the anonymous number 0:46.
        sys.partition("loop1", "loop1p1", 259, 0);
        sys.backing_file("loop1", "/home/disk.img");
        kernel.loop_file(makedev(7, 1), makedev(0, 46), 13);
        kernel.btrfs("/home/disk.img", makedev(0, 46), "home");
        sys.btrfs_device("home", "sdb1");
        sys.btrfs_device("home", "sdc1");
        // loop2 writes onto sdc1; loop3 can't be asked.
        sys.backing_file("loop2", "/dev/sdc1");
        kernel.loop_device(makedev(7, 2), makedev(8, 33));
        sys.backing_file("loop3", "/images/unasked.img");
        sys.disk("md0", 9, 0);
        sys.member("md0", "sda1");
        sys.member("md0", "sdb1");
        sys.disk("dm-0", 253, 0);
        sys.member("dm-0", "sda2");
        sys.broken_member("dm-0", "sdz");
        sys.btrfs_device("root", "sda1");
        sys.btrfs_device("root", "sdc1");
        kernel.btrfs("/", makedev(0, 45), "root");
        sys.btrfs_device("torn", "sdb1");
        sys.btrfs_device("torn", "sdz");
        kernel.btrfs("/", makedev(0, 47), "torn");

        scope.sys = sb.path(L"sys");
        scope.dev = sb.path(L"dev");
        scope.mountinfo = sb.path(L"mountinfo");
        scope.asker = &kernel;
    }

    oblivar::test::made_up_sys sys{sb.path(L"sys")};
    oblivar::test::made_up_kernel kernel;
    olvex::posix::linux_scope scope;
};

TEST_F(system_guard, counts_what_the_root_lies_on_and_everything_where_that_cant_be_told) {
    const std::string volumes =
        "21 20 8:1 / /mnt/a rw - ext4 /dev/sda1 rw\n"
        "22 20 8:17 / /mnt/b rw - ext4 /dev/sdb1 rw\n"
        "23 20 8:33 / /mnt/c rw - ext4 /dev/sdc1 rw\n"
        "24 20 7:4 / /mnt/over rw - ext4 /dev/loop4 rw\n"
        "25 20 7:5 / /mnt/file rw - ext4 /dev/loop5 rw\n"
        "26 20 7:6 / /mnt/same rw - ext4 /dev/loop6 rw\n";
    const names every_disk{"sda", "sdb", "sdc"}, every_volume{"a", "b", "c", "over", "file", "same"};
    struct row {
        const char* what;
        const char* root;  // the mount table's line of "/"
        names disks;       // the system's among sda, sdb, sdc
        names volumes;     // the system's among those mounted at /mnt
    };
    const row rows[] = {
        // A loop device over the root's partition writes over it; one over a file there writes
        // into that file alone.
        {"a partition", "20 1 8:2 / / rw - ext4 /dev/sda2 rw", {"sda"}, {"over"}},
        {"a loop device", "20 1 7:0 / / rw - ext4 /dev/loop0 rw", {"sda"}, {"over", "same"}},
        {"a partition of a loop device, its file on a btrfs", "20 1 259:0 / / rw - ext4 /dev/loop1p1 rw",
         {"sdb", "sdc"}, {"b", "c"}},
        {"a loop device over a block device", "20 1 7:2 / / rw - ext4 /dev/loop2 rw", {"sdc"}, {"c"}},
        {"an md array", "20 1 9:0 / / rw - ext4 /dev/md0 rw", {"sda", "sdb"}, {"a", "b"}},
        {"a btrfs of two devices", "20 1 0:45 / / rw - btrfs /dev/sda1 rw", {"sda", "sdc"}, {"a", "c"}},
        {"a map with a member link that can't be read", "20 1 253:0 / / rw - ext4 /dev/dm-0 rw", every_disk,
         every_volume},
        {"a btrfs with a device link that can't be read", "20 1 0:47 / / rw - btrfs /dev/sdb1 rw", every_disk,
         every_volume},
        {"a loop device that can't be asked", "20 1 7:3 / / rw - ext4 /dev/loop3 rw", every_disk, every_volume},
    };
    for (const row& r : rows) {
        oblivar::test::write_bytes(scope.mountinfo, std::string(r.root) + "\n" + volumes);
        olvex::posix::linux_targets t(scope);
        names disks, system_volumes;
        for (int32_t n = 0; n < 3; ++n) {
            const std::string path = vandel::to_os_bytes(t.device_path(n));
            if (t.is_system_device(n)) disks.insert(path.substr(path.find_last_of('/') + 1));
        }
        for (const std::string& v : every_volume)
            if (t.is_system_volume(vandel::from_os_bytes("/mnt/" + v + "/"))) system_volumes.insert(v);
        EXPECT_EQ(disks, r.disks) << r.what;
        EXPECT_EQ(system_volumes, r.volumes) << r.what;
        EXPECT_TRUE(t.is_system_volume(L"/")) << r.what;
    }
}

}  // namespace
