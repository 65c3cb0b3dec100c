// File-system operations on the sandbox: kinds, information, listing, moving, attributes,
// deleting trees without leaving them, and (Linux) names the system gave us travelling back.
#include "vandel/files.h"

#include "tests/support/mount.h"
#include "tests/support/sandbox.h"
#include "vandel/os_text.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "vandel/posix/system_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>
#endif

namespace {

using namespace oblivar::test;

// Every expected folder entry and joined path is built with this separator, so the same
// expectations hold on each platform.
const wchar_t sep = native_separator();

class Files : public sandbox_test {};

// path_kind is expected to name a folder even when the path ends in a separator, and to report a
// missing path as a kind of its own rather than failing.
TEST_F(Files, KindsAndInformation) {
    write_bytes(sb.path(L"f.bin"), "12345");
    make_dirs(sb.path(L"d"));
    EXPECT_EQ(vandel::path_kind(sb.path(L"f.bin")), vandel::kind_file);
    EXPECT_EQ(vandel::path_kind(sb.path(L"d")), vandel::kind_folder);
    EXPECT_EQ(vandel::path_kind(sb.path(L"d") + sep), vandel::kind_folder);
    EXPECT_EQ(vandel::path_kind(sb.path(L"missing")), vandel::kind_missing);
    EXPECT_TRUE(vandel::is_file(sb.path(L"f.bin")));
    EXPECT_FALSE(vandel::is_directory(sb.path(L"f.bin")));

    // A write time of 1 second is set so the whole-second value read back from file_info and
    // file_time can be compared exactly.
    set_write_time(sb.path(L"f.bin"), 1);
    struct vandel::file_info info;
    EXPECT_EQ(vandel::file_info(sb.path(L"f.bin"), info), vandel::kind_file);
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.write_time, 1);
    EXPECT_EQ(info.reparse_point, 0);
    EXPECT_EQ(vandel::file_time(sb.path(L"f.bin")), 1);
    EXPECT_EQ(vandel::file_size(sb.path(L"f.bin")), 5);

    // Before 1970 a time stays negative, rounded down to whole seconds.
    set_write_time(sb.path(L"f.bin"), -86400 * 365);
    // One year before 1970 is -31536000 seconds, and file_time is expected to return that same
    // negative value.
    EXPECT_EQ(vandel::file_time(sb.path(L"f.bin")), -86400 * 365);

    set_write_time(sb.path(L"d"), 86400);
    // file_info gives a folder a size of 0 but still reports its real write time (86400 here).
    EXPECT_EQ(vandel::file_info(sb.path(L"d"), info), vandel::kind_folder);
    EXPECT_EQ(info.size, 0u);
    EXPECT_EQ(info.write_time, 86400);
    // file_time and file_size return -1 for a folder, the same as for a missing path, so only
    // regular files give a value.
    EXPECT_EQ(vandel::file_time(sb.path(L"d")), -1);
    EXPECT_EQ(vandel::file_size(sb.path(L"d")), -1);

    EXPECT_EQ(vandel::file_info(sb.path(L"missing"), info), vandel::kind_missing);
    // info still held 86400 from the folder, so this checks that file_info resets write_time to -1
    // on a missing path instead of leaving the previous value.
    EXPECT_EQ(info.write_time, -1);
    EXPECT_EQ(vandel::file_time(sb.path(L"missing")), -1);
    EXPECT_EQ(vandel::file_size(sb.path(L"missing")), -1);
}

TEST_F(Files, ListDirectory) {
    std::vector<std::wstring> list{L"kept"};
    // list_directory returns -1 for a missing path or a plain file, and its results are appended
    // to the list, as the kept entry shows.
    EXPECT_EQ(vandel::list_directory(sb.path(L"missing"), list, 3), -1);
    write_bytes(sb.path(L"file"), "x");
    EXPECT_EQ(vandel::list_directory(sb.path(L"file"), list, 3), -1);
    make_dirs(sb.path(L"empty"));
    // An empty folder returns a count of 0 and leaves the existing entry in place.
    EXPECT_EQ(vandel::list_directory(sb.path(L"empty"), list, 3), 0);
    EXPECT_EQ(list, std::vector<std::wstring>{L"kept"});

    make_dirs(sb.path(L"t/s"));
    make_dirs(sb.path(L"t/B"));
    write_bytes(sb.path(L"t/a"), "");
    write_bytes(sb.path(L"t/C"), "");
    write_bytes(sb.path(L"t/.h"), "");
    // The hidden attribute is set explicitly, so .h counts as hidden because of its attribute and
    // not only because of its leading dot.
    ASSERT_TRUE(vandel::set_file_attributes(sb.path(L"t/.h"), vandel::attr_hidden));

    list.clear();
    // With folders only and sorting, names come back without a path and end in the separator; B
    // sorts before s because capitals come first in code order, and the hidden .h is left out.
    EXPECT_EQ(vandel::list_directory(sb.path(L"t"), list, vandel::list_folders | vandel::list_sorted), 2);
    EXPECT_EQ(list, (std::vector<std::wstring>{std::wstring(L"B") + sep, std::wstring(L"s") + sep}));

    list = {L"kept"};
    // Flags 27 are expected to append after kept: full paths, folders before files, each group
    // sorted, and the hidden file left out, giving a count of 4.
    EXPECT_EQ(vandel::list_directory(sb.path(L"t"), list, 27), 4);
    const std::wstring prefix = sb.path(L"t") + sep;
    EXPECT_EQ(list, (std::vector<std::wstring>{L"kept", prefix + L"B" + sep, prefix + L"s" + sep, prefix + L"C",
                                               prefix + L"a"}));

    list.clear();
    EXPECT_EQ(vandel::list_directory(sb.path(L"t"), list, vandel::list_files | vandel::list_hidden | vandel::list_sorted), 3);
    // With list_hidden the dot name is included, and it sorts first: '.' comes before capitals,
    // which come before lower case.
    EXPECT_EQ(list, (std::vector<std::wstring>{L".h", L"C", L"a"}));
    // With no flags nothing is selected and the count is 0.
    EXPECT_EQ(vandel::list_directory(sb.path(L"t"), list, 0), 0);
}

TEST_F(Files, CreateMoveAndAttributes) {
    // create_directory fails if the folder already exists, and it does not create missing parents.
    EXPECT_TRUE(vandel::create_directory(sb.path(L"new")));
    EXPECT_FALSE(vandel::create_directory(sb.path(L"new")));
    EXPECT_FALSE(vandel::create_directory(sb.path(L"no/parent")));

    write_bytes(sb.path(L"a"), "A");
    write_bytes(sb.path(L"b"), "B");
    // require_inside is called on each path that the next call may overwrite or remove.
    sb.require_inside(sb.path(L"b"));
    // When the third argument is false, move_file refuses an existing destination and leaves b's
    // contents as they were; when it is true, b is replaced and a is gone.
    EXPECT_FALSE(vandel::move_file(sb.path(L"a"), sb.path(L"b"), false));
    EXPECT_EQ(read_bytes(sb.path(L"b")), "B");
    EXPECT_TRUE(vandel::move_file(sb.path(L"a"), sb.path(L"b"), true));
    EXPECT_EQ(read_bytes(sb.path(L"b")), "A");
    EXPECT_FALSE(path_exists(sb.path(L"a")));
    sb.require_inside(sb.path(L"new/c"));
    EXPECT_TRUE(vandel::move_file(sb.path(L"b"), sb.path(L"new/c"), false));
    EXPECT_EQ(read_bytes(sb.path(L"new/c")), "A");

    const std::wstring f = sb.path(L"new/c");
    ASSERT_TRUE(vandel::set_file_attributes(f, vandel::attr_read_only));
    struct vandel::file_info info;
    vandel::file_info(f, info);
    EXPECT_TRUE(info.attributes & vandel::attr_read_only);
    // Setting an attribute the file already has still reports success.
    EXPECT_TRUE(vandel::set_file_attributes(f, vandel::attr_read_only));  // unchanged
    EXPECT_TRUE(vandel::set_file_attributes(f, 0));
    vandel::file_info(f, info);
    EXPECT_FALSE(info.attributes & vandel::attr_read_only);
    // Setting attributes on a missing path fails.
    EXPECT_FALSE(vandel::set_file_attributes(sb.path(L"missing"), 0));
}

TEST_F(Files, DeleteTree) {
    write_bytes(sb.path(L"ro"), "x");
    ASSERT_TRUE(vandel::set_file_attributes(sb.path(L"ro"), vandel::attr_read_only));
    sb.require_inside(sb.path(L"ro"));
    // A read-only file is deleted even when the second argument is false.
    EXPECT_TRUE(vandel::delete_tree(sb.path(L"ro"), false));
    EXPECT_FALSE(path_exists(sb.path(L"ro")));

    make_dirs(sb.path(L"t/sub/deeper"));
    write_bytes(sb.path(L"t/f"), "1");
    write_bytes(sb.path(L"t/sub/.hidden"), "2");
    write_bytes(sb.path(L"t/sub/deeper/ro"), "3");
    ASSERT_TRUE(vandel::set_file_attributes(sb.path(L"t/sub/.hidden"), vandel::attr_hidden));
    ASSERT_TRUE(vandel::set_file_attributes(sb.path(L"t/sub/deeper/ro"), vandel::attr_read_only));
    ASSERT_TRUE(vandel::set_file_attributes(sb.path(L"t/sub/deeper"), vandel::attr_read_only));

    sb.require_inside(sb.path(L"t"));
    // With false the call fails and nothing is removed: all five entries (f, sub, sub/.hidden,
    // sub/deeper, sub/deeper/ro) are still there. With true, remove_path removes the whole tree,
    // even when its path ends in a separator.
    EXPECT_FALSE(vandel::delete_tree(sb.path(L"t"), false));
    EXPECT_EQ(list_tree(sb.path(L"t")).size(), 5u);
    EXPECT_TRUE(vandel::remove_path(sb.path(L"t") + sep, true));
    EXPECT_FALSE(path_exists(sb.path(L"t")));
    // Deleting a tree that is already gone reports failure.
    EXPECT_FALSE(vandel::delete_tree(sb.path(L"t"), true));

    // Dots are resolved by the text, so the named folder goes, never its parent.
    make_dirs(sb.path(L"u/v"));
    sb.require_inside(sb.path(L"u/v"));
    // The text u/v/./ is reduced to u/v before anything is deleted, so only v goes and u remains.
    EXPECT_TRUE(vandel::delete_tree(sb.path(L"u/v/./"), true));
    EXPECT_TRUE(is_directory(sb.path(L"u")));
}

// A read-only attribute is the file's, not one name's: a name of a read-only file goes, and its
// other names keep the file read-only (Windows clears the attribute to delete a name).
TEST_F(Files, ANameOfAReadOnlyFileGoesAndItsOtherNamesKeepItReadOnly) {
    write_bytes(sb.path(L"a"), "shared");
    // The test is skipped where a second name cannot be made for the same file.
    if (!make_hard_link(sb.path(L"b"), sb.path(L"a"))) GTEST_SKIP() << "no hard links here";
    ASSERT_TRUE(vandel::set_file_attributes(sb.path(L"a"), vandel::attr_read_only));
    sb.require_inside(sb.path(L"a"));
    EXPECT_TRUE(vandel::remove_path(sb.path(L"a"), false));
    EXPECT_FALSE(path_exists(sb.path(L"a")));
    struct vandel::file_info info;
    ASSERT_EQ(vandel::file_info(sb.path(L"b"), info), vandel::kind_file);
    // The remaining name still reports read-only, and its link count has dropped to 1, so the
    // removal took away a name and not the file.
    EXPECT_EQ(info.attributes & vandel::attr_read_only, static_cast<uint32_t>(vandel::attr_read_only));
    EXPECT_EQ(info.links, 1u);
    EXPECT_EQ(read_bytes(sb.path(L"b")), "shared");
    // The last name goes as any read-only file's.
    sb.require_inside(sb.path(L"b"));
    EXPECT_TRUE(vandel::remove_path(sb.path(L"b"), false));
    EXPECT_FALSE(path_exists(sb.path(L"b")));
}

TEST_F(Files, DeleteTreeRemovesLinksAndNeverFollowsThem) {
    // The link targets live in a second sandbox, so a followed link would show up as lost data
    // there.
    sandbox outside;
    make_dirs(outside.path(L"precious"));
    write_bytes(outside.path(L"precious/data"), "keep");
    write_bytes(outside.path(L"file"), "keep");

    make_dirs(sb.path(L"t/in"));
    if (!make_link(sb.path(L"t/in/to-folder"), outside.path(L"precious"), true) ||
        !make_link(sb.path(L"t/in/to-file"), outside.path(L"file"), false))
        GTEST_SKIP() << "no symbolic links here";

    struct vandel::file_info info;
    // file_info reports a link by the kind of its target, with reparse_point set to 1.
    EXPECT_EQ(vandel::file_info(sb.path(L"t/in/to-folder"), info), vandel::kind_folder);
    EXPECT_EQ(info.reparse_point, 1);
    // Listed folder entries end in a separator; asking about one still sees the link.
    EXPECT_EQ(vandel::file_info(sb.path(L"t/in/to-folder") + sep, info), vandel::kind_folder);
    EXPECT_EQ(info.reparse_point, 1);
    EXPECT_EQ(vandel::file_info(sb.path(L"t/in/to-file"), info), vandel::kind_file);
    EXPECT_EQ(info.reparse_point, 1);

    std::vector<std::wstring> list;
    // Listing returns both links as they are, and the folder link gets the separator like any
    // folder.
    EXPECT_EQ(vandel::list_directory(sb.path(L"t/in"), list, 3 | vandel::list_sorted), 2);
    EXPECT_EQ(list, (std::vector<std::wstring>{std::wstring(L"to-folder") + sep, L"to-file"}));

    // A link given directly loses its name only.
    sb.require_inside(sb.path(L"t/in/to-folder"));
    // Passing the link itself with a trailing separator removes only the link. It is then made
    // again, so the whole-tree delete below also meets it.
    EXPECT_TRUE(vandel::delete_tree(sb.path(L"t/in/to-folder") + sep, true));
    EXPECT_FALSE(path_exists(sb.path(L"t/in/to-folder")));
    ASSERT_TRUE(make_link(sb.path(L"t/in/to-folder"), outside.path(L"precious"), true));

    sb.require_inside(sb.path(L"t"));
    EXPECT_TRUE(vandel::delete_tree(sb.path(L"t"), true));
    EXPECT_FALSE(path_exists(sb.path(L"t")));
    // Both targets still hold their data after the tree that linked to them is gone.
    EXPECT_EQ(read_bytes(outside.path(L"precious/data")), "keep");
    EXPECT_EQ(read_bytes(outside.path(L"file")), "keep");
}

TEST_F(Files, VolumeInfo) {
    struct vandel::volume_info info;
    info.file_system = L"before";
    // A failed call must leave info untouched, so file_system still reads before.
    EXPECT_FALSE(vandel::volume_info(sb.path(L"missing"), info));
    EXPECT_EQ(info.file_system, L"before");
    ASSERT_TRUE(vandel::volume_info(sb.root(), info));
    EXPECT_GT(info.total_bytes, 0u);
    EXPECT_EQ(info.used_bytes, info.total_bytes - info.free_bytes);
    // Every free byte counts, also what the caller may not write.
    EXPECT_GE(info.free_total_bytes, info.free_bytes);
    EXPECT_GT(info.block_size, 0u);
    // A power of two has a single bit set, so x & (x-1) is 0; for example 4096 & 4095 == 0.
    EXPECT_EQ(info.block_size & (info.block_size - 1), 0u);
    EXPECT_GT(info.max_name_length, 0u);
    ASSERT_FALSE(info.volume_path.empty());
    EXPECT_EQ(info.volume_path.back(), sep);
    // volume_path ends in the separator and is a prefix of the sandbox root.
    EXPECT_EQ(sb.root().compare(0, info.volume_path.size(), info.volume_path), 0);
    EXPECT_NE(info.file_system, L"before");

    // However deep the path: its volume all the same (a mount point is never cut out of it).
    make_deep_tree(sb.root(), L"a-deep-folder", 40, "x");
    std::wstring deep = sb.root();
    for (int i = 0; i < 40; ++i) deep += sep + std::wstring(L"a-deep-folder");
    struct vandel::volume_info deep_info;
    ASSERT_TRUE(vandel::volume_info(deep, deep_info));
    EXPECT_EQ(deep_info.volume_path, info.volume_path);
    EXPECT_EQ(deep_info.file_system, info.file_system);
}

// On Windows a character outside the code page makes narrow_path return an empty string. On POSIX
// the bytes taken from the system, even invalid UTF-8 such as \xFF, come back unchanged.
TEST(FilesText, NarrowPath) {
#ifdef _WIN32
    EXPECT_EQ(vandel::narrow_path(L"C:\\abc"), "C:\\abc");
    EXPECT_EQ(vandel::narrow_path(std::wstring(L"x") + static_cast<wchar_t>(0x4E2D)), "");  // not in the code page
#else
    EXPECT_EQ(vandel::narrow_path(vandel::from_os_bytes("/a\xFF\xC3\xA9")), "/a\xFF\xC3\xA9");
#endif
}

#ifndef _WIN32

class PosixFiles : public sandbox_test {};

// Names that only the system's bytes describe: invalid UTF-8, backslashes, blanks at the ends.
TEST_F(PosixFiles, NamesReadFromTheSystemReachItAgainByteForByte) {
    // Each name becomes a folder that holds a file of the same name, and the file's contents are
    // that name's bytes. Reading a listed file and comparing it with its own name therefore shows
    // the name made the round trip from listing back to the system unchanged.
    const std::string names[] = {"bad\xFF\xFE", " lead", "trail ", "back\\slash", "C:x", "\xED\xA0\x80", "\\\\x"};
    const std::string root = vandel::to_os_bytes(sb.root());
    for (const auto& n : names) {
        ASSERT_EQ(mkdir((root + "/" + n).c_str(), 0755), 0) << n;
        write_bytes(vandel::from_os_bytes(root + "/" + n + "/" + n), n);
    }
    std::vector<std::wstring> folders;
    // All seven folders must be listed, so no name is dropped or merged with another.
    ASSERT_EQ(vandel::list_directory(sb.root(), folders, vandel::list_folders | vandel::list_full_paths),
              static_cast<int64_t>(std::size(names)));
    for (const auto& folder : folders) {
        std::vector<std::wstring> files;
        ASSERT_EQ(vandel::list_directory(folder, files, vandel::list_files | vandel::list_full_paths), 1);
        const std::string expected = vandel::to_os_bytes(vandel::file_name_part(files[0], true));
        EXPECT_EQ(read_bytes(files[0]), expected);
        sb.require_inside(folder);
        // The file is also renamed and then deleted through its folder; at the end the sandbox
        // must be empty, which shows every listed name still reaches its entry.
        EXPECT_TRUE(vandel::move_file(files[0], files[0] + L"~", false));
        EXPECT_TRUE(vandel::delete_tree(folder, true));
    }
    EXPECT_TRUE(list_tree(sb.root()).empty());
}

TEST_F(PosixFiles, WindowsFormPathsAreRefused) {
    const std::wstring forms[] = {L"C:\\x", L"c:x", L"\\\\server\\share", L"\\\\.\\PhysicalDrive0", L"\\\\?\\C:\\x"};
    for (const auto& p : forms) {
        struct vandel::file_info info;
        // On POSIX every drive, share and device form is refused: file_info returns 0,
        // create_directory and delete_tree fail, and file_size returns -1.
        EXPECT_EQ(vandel::file_info(p, info), 0);
        EXPECT_FALSE(vandel::create_directory(p));
        EXPECT_FALSE(vandel::delete_tree(p, true));
        EXPECT_EQ(vandel::file_size(p), -1);
    }
    // A NUL would end the name early and name something else.
    write_bytes(sb.path(L"a"), "x");
    sb.require_inside(sb.path(L"a"));
    // C calls would stop at the NUL and see only a, so delete_tree must refuse the whole path, and
    // a must survive.
    EXPECT_FALSE(vandel::delete_tree(sb.path(L"a") + L'\0' + L"b", false));
    EXPECT_TRUE(path_exists(sb.path(L"a")));
}

TEST_F(PosixFiles, SpecialFilesLoseTheirNamesOnly) {
    make_dirs(sb.path(L"t"));
    const std::string t = vandel::to_os_bytes(sb.path(L"t"));
    ASSERT_EQ(mkfifo((t + "/fifo").c_str(), 0600), 0);
    // mknod may be refused without privilege, so the device node is checked only if it was made.
    const bool have_node = mknod((t + "/null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    struct vandel::file_info info;
    // A FIFO is reported as a file with reparse_point 1, the same mark a link gets, so a tree
    // delete removes its name and does not open it.
    EXPECT_EQ(vandel::file_info(sb.path(L"t/fifo"), info), vandel::kind_file);
    EXPECT_EQ(info.reparse_point, 1);
    if (have_node) {
        EXPECT_EQ(vandel::file_info(sb.path(L"t/null"), info), vandel::kind_file);
        EXPECT_EQ(info.reparse_point, 1);
    }
    sb.require_inside(sb.path(L"t"));
    EXPECT_TRUE(vandel::delete_tree(sb.path(L"t"), true));
    EXPECT_FALSE(path_exists(sb.path(L"t")));
}

TEST_F(PosixFiles, MountPointsAreNotDescended) {
    // The test is skipped where a tmpfs cannot be mounted. Its total_bytes must stay within 1024 *
    // 1024.
    scoped_tmpfs fs(sb, sb.path(L"t/mnt"), 1024);
    if (!fs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    write_bytes(sb.path(L"t/mnt/inside"), "keep");

    struct vandel::file_info info;
    EXPECT_EQ(vandel::file_info(fs.path(), info), vandel::kind_folder);
    // The mount point is reported as a folder with reparse_point 1.
    EXPECT_EQ(info.reparse_point, 1);
    struct vandel::volume_info vol;
    ASSERT_TRUE(vandel::volume_info(sb.path(L"t/mnt/inside"), vol));
    // A file inside the mount reports the mount point, plus a trailing '/', as its volume path.
    EXPECT_EQ(vol.volume_path, fs.path() + L"/");
    EXPECT_EQ(vol.file_system, L"tmpfs");
    EXPECT_LE(vol.total_bytes, 1024u * 1024u);

    sb.require_inside(sb.path(L"t"));
    // delete_tree fails rather than going down into the mount, and the file inside keeps its data.
    EXPECT_FALSE(vandel::delete_tree(sb.path(L"t"), true));
    EXPECT_EQ(read_bytes(sb.path(L"t/mnt/inside")), "keep");
}

// ext4 keeps clusters back from every writer, root too: what root may write is the free space
// without them, counted in clusters, which with bigalloc are several blocks each.
TEST_F(PosixFiles, Ext4KeepsWholeClustersBack) {
    // The test skips when not run as root.
    if (geteuid() != 0) GTEST_SKIP() << "only root may write ext4's own reserve for users";
    const struct {
        const char* name;
        const char* options;
        uint64_t cluster;
    } rows[] = {{"4 KiB blocks", "-b 4096", 4096}, {"bigalloc, 64 KiB clusters", "-b 4096 -O bigalloc -C 65536", 65536}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::wstring image = sb.path(L"ext4.img");
        {
            // Creates an empty image file, so that truncate has a file to extend.
            std::ofstream(vandel::to_os_bytes(image));
        }
        sb.require_inside(image);
        // 256 << 20 is 268435456 bytes, 256 MiB, and truncate extends the file to that size
        // without writing any data.
        ASSERT_EQ(truncate(vandel::to_os_bytes(image).c_str(), 256 << 20), 0);
        const std::string mkfs = std::string("mkfs.ext4 -q -F ") + r.options + " '" + vandel::to_os_bytes(image) + "' >/dev/null 2>&1";
        if (std::system(mkfs.c_str()) != 0) GTEST_SKIP() << "cannot make ext4 here";
        scoped_loop_device loop(sb, image);
        if (!loop.attached()) GTEST_SKIP() << "no loop devices here";
        scoped_mount mnt(sb, loop.device(), sb.path(L"mnt"), "ext4");
        if (!mnt.mounted()) GTEST_SKIP() << "cannot mount ext4 here";
        uint64_t clusters = 0;
        // substr(5) drops the "/dev/" prefix, turning /dev/loop3 into loop3, which is the name the
        // sysfs folder uses.
        std::ifstream("/sys/fs/ext4/" + vandel::to_os_bytes(loop.device().substr(5)) + "/reserved_clusters") >> clusters;
        ASSERT_GT(clusters, 0u);
        struct statvfs vs {};
        ASSERT_EQ(statvfs(vandel::to_os_bytes(mnt.path()).c_str(), &vs), 0);
        struct vandel::volume_info info;
        ASSERT_TRUE(vandel::volume_info(mnt.path(), info));
        EXPECT_EQ(info.free_total_bytes, static_cast<uint64_t>(vs.f_bfree) * vs.f_frsize);
        // free_bytes must be free_total_bytes minus the reserved clusters in bytes: with bigalloc,
        // 10 reserved clusters hold back 655360 bytes.
        EXPECT_EQ(info.free_bytes, info.free_total_bytes - clusters * r.cluster);
    }
}

// The small reads the POSIX bodies share: link texts and files whole, however long, and paths
// resolved through links. A text that fills the first buffer exactly must not come back cut.
TEST_F(PosixFiles, SystemLinksAndFilesAreReadWhole) {
    const std::string root = vandel::to_os_bytes(sb.root());
    // Each link text is "/" followed by length-1 letters, so the text is exactly that many bytes
    // long; the lengths sit on both sides of 256 and 512 to reach a buffer boundary exactly.
    for (size_t length : {1, 255, 256, 257, 512, 4000}) {
        SCOPED_TRACE(length);
        const std::string text = "/" + std::string(length - 1, 'l');
        const std::string link = root + "/link" + std::to_string(length);
        ASSERT_EQ(symlink(text.c_str(), link.c_str()), 0);
        std::string got;
        ASSERT_TRUE(vandel::posix::read_link(link, got));
        EXPECT_EQ(got, text);

        // The file grows to ten times the length, so at 4000 the file is 40000 bytes and must
        // still be read whole.
        const std::string bytes = pattern_bytes(length * 10, "small");
        write_bytes(vandel::from_os_bytes(root + "/file"), bytes);
        ASSERT_TRUE(vandel::posix::read_small_file(root + "/file", got));
        EXPECT_EQ(got, bytes);
    }
    std::string got = "left";
    // read_link fails on a regular file, and read_small_file fails on a missing path.
    EXPECT_FALSE(vandel::posix::read_link(root + "/file", got));  // not a link
    EXPECT_FALSE(vandel::posix::read_small_file(root + "/missing", got));

    make_dirs(sb.path(L"real/folder"));
    ASSERT_EQ(symlink("real/folder", (root + "/to-folder").c_str()), 0);
    const std::string real = vandel::posix::real_path(root + "/real/folder");
    ASSERT_FALSE(real.empty());
    EXPECT_EQ(real.front(), '/');
    // to-folder resolves to real/folder; from there ../folder/. leads back to the same folder, so
    // both paths resolve to the same real path.
    EXPECT_EQ(vandel::posix::real_path(root + "/to-folder/../folder/."), real);
    // link256 points to a path that does not exist, so real_path returns an empty string.
    EXPECT_EQ(vandel::posix::real_path(root + "/link256"), "");  // names what does not exist
}

#endif

}  // namespace
