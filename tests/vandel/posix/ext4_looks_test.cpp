// What the ext4 look-ups find on loop-mounted images, before any overwrite: as root, who reads the
// volume's superblock and, where only it tells, the inode; and as a plain user, who can't read the
// device and is judged by an ordinary volume's charge. No value is told on a plain volume
// (ordinary, fragmented, sparse, preallocated files, a fragmented folder), each value that lies
// apart is told, and so, to a plain user, are 64 KiB clusters, which it can't tell from values
// apart.
#include "tests/support/mount.h"
#include "tests/support/posix/ext4_shapes.h"
#include "tests/support/posix/plain_user.h"
#include "tests/support/posix/volume_tools.h"
#include "tests/support/sandbox.h"
#include "vandel/os_text.h"
#include "vandel/posix/ext4_looks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace oblivar::test;

enum class verdict { none, told, either };

struct target {
    ext4_shape shape;
    size_t values;  // of 1,500 bytes, beside a small one: a block holds two
    size_t removed;
    verdict as_root, as_user;
};

struct volume_rows {
    const char* what;
    const char* mkfs;
    uint64_t mib;
    std::vector<target> targets;
};

// The targets (paths as the process reaches them) told, one bit each; 100 where one can't be opened.
int told_of(const std::vector<std::wstring>& paths) {
    int told = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        const int fd = open(vandel::to_os_bytes(paths[i]).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return 100;
        if (vandel::posix::ext4_values_apart(fd)) told |= 1 << i;
        close(fd);
    }
    return told;
}

void expect_told(int told, const std::vector<target>& targets, verdict target::*as) {
    ASSERT_GE(told, 0);
    ASSERT_LT(told, 100);
    for (size_t i = 0; i < targets.size(); ++i) {
        if (targets[i].*as == verdict::either) continue;
        EXPECT_EQ((told >> i & 1) != 0, targets[i].*as == verdict::told) << "target " << i;
    }
}

TEST(ext4_looks, values_apart_as_root_and_as_a_plain_user) {
    using s = ext4_shape;
    constexpr verdict none = verdict::none, told = verdict::told, either = verdict::either;
    const volume_rows volumes[] = {
        {"plain", "mkfs.ext4 -q -F -b 4096", 64,
         {{s::file, 2, 0, none, none},
          {s::fragmented_file, 1, 0, none, none},
          {s::sparse, 1, 0, none, none},
          {s::preallocated, 1, 0, none, none},
          {s::fragmented_folder, 1, 0, none, none}}},
        {"ea_inode", "mkfs.ext4 -q -F -b 4096 -O ea_inode", 64,
         {{s::file, 0, 0, none, none},  // its one small value in the inode, no block
          {s::file, 2, 0, none, none},
          {s::fragmented_file, 2, 0, none, none},
          {s::fragmented_file, 3, 0, told, told},
          {s::preallocated, 3, 0, told, told},
          // The third went apart, the block of the others is gone since: only the inode shows it.
          {s::file, 3, 2, told, either}}},
        {"inline_data,ea_inode", "mkfs.ext4 -q -F -b 4096 -O inline_data,ea_inode", 64,
         {{s::folder, 1, 0, none, none}, {s::folder, 3, 0, told, told}, {s::inline_file, 3, 0, told, told}}},
        {"bigalloc", "mkfs.ext4 -q -F -b 4096 -O bigalloc -C 65536", 256, {{s::file, 1, 0, none, told}}},
        {"bigalloc,ea_inode", "mkfs.ext4 -q -F -b 4096 -O bigalloc,ea_inode -C 65536", 256,
         {{s::file, 1, 0, none, told}, {s::file, 3, 0, told, told}}},
    };
    std::string no_user;
    for (const volume_rows& v : volumes) {
        SCOPED_TRACE(v.what);
        sandbox sb;
        plain_user user(sb, L"user");
        no_user = user.unavailable();
        if (no_user.empty()) user.hand_over();
        scoped_image_fs fs(sb, sb.path(L"volume.img"), user.path(L"mnt"), v.mib, v.mkfs, "ext4");
        if (!fs.mounted()) GTEST_SKIP() << fs.failure();
        std::vector<std::wstring> paths, seen;
        for (size_t i = 0; i < v.targets.size(); ++i) {
            const target& t = v.targets[i];
            const std::wstring rel = L"mnt/target" + std::to_wstring(i);
            make_ext4_shape(user.path(rel), user.path(L"mnt/other" + std::to_wstring(i)), t.shape);
            give_ext4_values(user.path(rel), "https://example.org/", "OBLIVAR-VALUE-", t.values, t.removed);
            paths.push_back(user.path(rel));
            seen.push_back(plain_user::seen(rel));
        }
        expect_told(told_of(paths), v.targets, &target::as_root);
        if (!no_user.empty()) continue;
        user.hand_over();
        expect_told(user.run([&] { return told_of(seen); }), v.targets, &target::as_user);
    }
    if (!no_user.empty()) GTEST_SKIP() << "seen as root only: " << no_user;
}

// A device may carry another volume after an unmount, even one of the same id: what was read of
// the first is not taken for the second.
TEST(ext4_looks, a_volume_mounted_anew_is_read_anew) {
    sandbox sb;
    const std::wstring image = sb.path(L"volume.img"), file = sb.path(L"mnt/file");
    ASSERT_TRUE(run_quietly("truncate -s 64M " + shell_quoted(image)));
    scoped_loop_device loop(sb, image);
    if (!loop.attached()) GTEST_SKIP() << "no loop device here";
    // Made through the device, whose cache the next mount reads.
    const auto told_on = [&](const std::string& features, size_t values) {
        if (!run_quietly("mkfs.ext4 -q -F -b 4096 -U 8c1c5e2a-51c3-4a57-9d0c-2f1b6b0d4e11 " + features + " " +
                         shell_quoted(loop.device())))
            return -1;
        scoped_mount mount(sb, loop.device(), sb.path(L"mnt"), "ext4");
        if (!mount.mounted()) return -1;
        make_ext4_shape(file, L"", ext4_shape::file);
        give_ext4_values(file, "https://example.org/", "OBLIVAR-VALUE-", values);
        return told_of({file});
    };
    EXPECT_EQ(told_on("", 1), 0);
    EXPECT_EQ(told_on("-O ea_inode", 3), 1);
}

}  // namespace
