/*
 * Checks the drive queries in three groups. First come the text helpers: trailing dots, drive
 * roots, serial and type texts, and recycle-bin names. Then, on a fake machine built from
 * image_targets in a sandbox, it checks device-reference parsing, listing, the device and volume
 * records, the rules for what counts as the system's, probing and recycle bins. Most fixture tests
 * call add_machine first. recycle_bins builds its own volumes in SetUp, and the last test reads
 * the real machine's provider.
 */
#include "engine/drives.h"

#include "engine/targets.h"
#include "tests/support/image_targets.h"
#include "tests/support/mount.h"
#include "tests/support/sandbox.h"
#include "vandel/files.h"

#include <gtest/gtest.h>

namespace {

using namespace olvex;
using oblivar::test::image_targets;
using oblivar::test::make_dirs;
using oblivar::test::write_bytes;

using strings = std::vector<std::wstring>;

TEST(ends_in_dots, only_dot_and_dot_dot_name_no_entry_and_on_windows_any_run_of_dots) {
    // The platform is told apart by its native separator. The rows that depend on it expect true
    // only on Windows.
    const bool windows = oblivar::test::native_separator() == L'\\';
    const std::wstring sep(1, oblivar::test::native_separator());
    const struct {
        std::wstring path;
        bool dots;
    } rows[] = {
        {L"a" + sep + L"..", true},
        {L"a" + sep + L"." + sep, true},
        {L"..", true},
        {L"a" + sep + L"...", windows},
        {L"a" + sep + L".. ", windows},  // on Linux a name of its own: blanks belong to it
        {L" ." + sep, windows},
        {L"a" + sep + L"..b", false},
        {L"a" + sep + L".hidden", false},
    };
    // Only a last name of "." or ".." counts on every platform. On Windows a run of dots, or dots
    // with blanks around them, also counts.
    for (const auto& r : rows) EXPECT_EQ(ends_in_dots(r.path), r.dots) << testing::PrintToString(r.path);
}

TEST(drive_root_text, takes_the_drive_of_a_windows_path) {
    const struct {
        const wchar_t* path;
        const wchar_t* root;
    } rows[] = {
        {L"d:\\reports\\2023.txt", L"D:"},
        {L"e", L"E:"},
        {L"  f:/a/b  ", L"F:"},
        {L"\\\\?\\g:\\long\\path", L"G:"},
        {L"\\\\.\\h:", L"H:"},
        {L"\\\\?\\\\\\.\\c:\\x", L"C:"},
        {L"\\\\server\\share\\dir", L"\\\\server\\share\\dir"},
        {L"", L""},
    };
    for (const auto& r : rows) EXPECT_EQ(drive_root_text(r.path), r.root) << "path " << testing::PrintToString(r.path);
    // However long the path: the drive of a drive path, and a root that is no drive whole.
    const std::wstring deep = L"\\\\server\\share\\" + std::wstring(200, L'd');
    EXPECT_EQ(drive_root_text(L"e:\\" + std::wstring(200, L'd')), L"E:");
    EXPECT_EQ(drive_root_text(deep), deep);
}

// Always eight upper-case hex digits split in two by a hyphen, zero-padded. For example 0xABC
// gives 0000-0ABC.
TEST(volume_serial_text, keeps_leading_zeros) {
    EXPECT_EQ(volume_serial_text(0xABC), L"0000-0ABC");
    EXPECT_EQ(volume_serial_text(0xDEADBEEF), L"DEAD-BEEF");
}

// kind_unknown falls back to the given text. kind_none and any value outside the known kinds give
// empty text.
TEST(drive_type_text, gives_the_kind_or_the_fallback) {
    EXPECT_EQ(drive_type_text(kind_unknown, L"Disk"), L"Disk");
    EXPECT_EQ(drive_type_text(kind_fixed, L"Disk"), L"Local Drive");
    EXPECT_EQ(drive_type_text(kind_removable, L""), L"Removable Drive");
    EXPECT_EQ(drive_type_text(kind_remote, L""), L"Remote Drive");
    EXPECT_EQ(drive_type_text(kind_optical, L""), L"ROM Drive");
    EXPECT_EQ(drive_type_text(kind_ram, L""), L"Ram Drive");
    EXPECT_EQ(drive_type_text(kind_none, L"Disk"), L"");
    EXPECT_EQ(drive_type_text(42, L"Disk"), L"");
}

// Only Windows-style paths qualify. The match is desktop.ini in any letter case, either at the
// bin's top or directly inside one SID-style folder. A leading separator, a longer name or a
// deeper folder does not match.
TEST(is_recycle_bin_setting, is_only_desktop_ini_directly_in_a_windows_bin_folder) {
    using vandel::path_style;
    const struct {
        path_style style;
        const wchar_t* rel;
        bool setting;
    } rows[] = {
        {path_style::windows, L"S-1-5-21-7\\desktop.ini", true},
        {path_style::windows, L"S-1-5-21-7\\Desktop.INI", true},
        {path_style::windows, L"S-1-5-21-7/DESKTOP.ini", true},
        {path_style::windows, L"desktop.ini", true},
        {path_style::windows, L"S-1-5-21-7\\$RAB12CD\\desktop.ini", false},  // inside a deleted folder
        {path_style::windows, L"S-1-5-21-7\\$RAB12CD.ini", false},
        {path_style::windows, L"S-1-5-21-7\\desktop.ini.bak", false},
        {path_style::windows, L"S-1-5-21-7\\my desktop.ini", false},
        {path_style::windows, L"\\desktop.ini", false},
        {path_style::windows, L"", false},
        // A freedesktop Trash keeps no settings of its own: every desktop.ini in it is the user's.
        {path_style::posix, L"files/desktop.ini", false},
        {path_style::posix, L"files/DeskTop.INI", false},
        {path_style::posix, L"info/desktop.ini", false},
        {path_style::posix, L"files/dir/desktop.ini", false},
        {path_style::posix, L"desktop.ini", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(is_recycle_bin_setting(r.rel, r.style), r.setting) << testing::PrintToString(std::wstring(r.rel));
}

TEST(recycle_bin_record, names_the_record_of_a_deleted_entry_only) {
    using vandel::path_style;
    const struct {
        path_style style;
        const wchar_t* rel;
        const wchar_t* record;
    } rows[] = {
        {path_style::posix, L"files/a b.txt", L"info/a b.txt.trashinfo"},
        {path_style::posix, L"files/dir", L"info/dir.trashinfo"},
        {path_style::posix, L"files/dir/inner.txt", L""},  // inside a deleted folder: listed by the folder's
        {path_style::posix, L"info/a.txt.trashinfo", L""},
        {path_style::posix, L"files/", L""},
        {path_style::posix, L"a.txt", L""},
        {path_style::windows, L"S-1-5-21-7\\$RAB12CD.txt", L"S-1-5-21-7\\$IAB12CD.txt"},
        {path_style::windows, L"S-1-5-21-7\\$RAB12CD\\inner.txt", L""},
        {path_style::windows, L"S-1-5-21-7\\$IAB12CD.txt", L""},
        {path_style::windows, L"S-1-5-21-7\\desktop.ini", L""},
        {path_style::windows, L"$RAB12CD.txt", L""},
        {path_style::windows, L"files/a.txt", L""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(recycle_bin_record(r.rel, r.style), r.record) << testing::PrintToString(std::wstring(r.rel));
}

// Starts empty. Tests that need the fake machine call add_machine.
class drives : public oblivar::test::sandbox_test {
protected:
    image_targets t{sb};

    std::wstring image(const std::wstring& name, size_t size) { return t.image(name, size); }
    std::wstring folder(const std::wstring& name) { return t.folder(name); }
    // Device 1 (two volumes: a and b, a the system's), device 3 (volume c), device 4 without a medium.
    void add_machine() {
        t.add_device(1, {image(L"disk1.img", 12288), L"SER-1", 512, true, true});
        t.add_device(3, {image(L"disk3.img", 8192), L"SER-3", 4096, true, true});
        // Device 4's fourth field is false, and list_physical_devices leaves it out. That is the
        // device without a medium.
        t.add_device(4, {image(L"disk4.img", 4096), L"", 512, false, true});
        t.add_volume({folder(L"a"), image(L"a.img", 4096), L"System", kind_fixed, {1}, false, L"", -1});
        t.add_volume({folder(L"b"), image(L"b.img", 4096), L"Data", kind_removable, {1}, false, L"", -1});
        // Volume c has no image, so it is present but has no raw access, and probe_target reports
        // 1 for it.
        t.add_volume({folder(L"c"), L"", L"", kind_fixed, {3}, false, L"", -1});
        // kind_none keeps this volume out of list_volumes, and its queries fail.
        t.add_volume({folder(L"gone"), L"", L"", kind_none, {}, false, L"", -1});
        t.set_system_volume(folder(L"a"));
    }
};

// With true, the result is only the number parsed from the text: 15 and " 7 " give numbers though
// no such devices exist here, while 16 and up, negatives and disk2 give empty. With false, the
// number is looked up and its device path returned.
TEST_F(drives, parses_device_references) {
    t.add_device(2, {image(L"disk2.img", 4096), L"", 512, true, true});
    const struct {
        const wchar_t* text;
        const wchar_t* number;
    } rows[] = {
        {L"PhysicalDrive2", L"2"}, {L"\\\\.\\PHYSICALDRIVE2", L"2"}, {L"physicaldrive2\\x", L"2"},
        {L"drive-2", L"2"},        {L"dev2", L"2"},                   {L"id-2", L"2"},
        {L"device-0x3", L"3"},     {L" 7 ", L"7"},                    {L"PhysicalDrive15", L"15"},
        {L"PhysicalDrive16", L""}, {L"PhysicalDrive17", L""},         {L"drive--1", L""},
        {L"disk2", L""},           {L"", L""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(parse_device_id(r.text, true), r.number) << "text " << testing::PrintToString(r.text);
    // A device path the system hands out names its device again.
    EXPECT_EQ(parse_device_id(sb.path(L"disk2.img"), true), L"2");
    EXPECT_EQ(parse_device_id(L"id-2", false), sb.path(L"disk2.img"));
    EXPECT_EQ(parse_device_id(L"id-0", false), L"");  // no such device here
}

TEST_F(drives, lists_volumes_with_a_medium_and_devices_that_answer) {
    add_machine();
    EXPECT_EQ(list_volumes(), (strings{folder(L"a"), folder(L"b"), folder(L"c")}));
    EXPECT_EQ(list_physical_devices(true), (strings{L"1", L"3"}));
    EXPECT_EQ(list_physical_devices(false), (strings{sb.path(L"disk1.img"), sb.path(L"disk3.img")}));
    // Any path under a volume's folder resolves to that folder. Passing true gives the volume's
    // image instead.
    EXPECT_EQ(volume_root(sb.path(L"b/x/y.txt")), folder(L"b"));
    EXPECT_EQ(volume_root(sb.path(L"b/x/y.txt"), true), sb.path(L"b.img"));
    EXPECT_EQ(volume_root(sb.path(L"elsewhere")), L"");
    EXPECT_EQ(drive_kind(sb.path(L"b/x")), kind_removable);
    EXPECT_EQ(drive_kind(sb.path(L"elsewhere")), kind_none);
}

// A device record carries its provider data and its volumes. It counts as the system's because
// volume a, the system volume, lies on it.
TEST_F(drives, device_record_lists_its_volumes_and_is_system_through_them) {
    add_machine();
    drive_info d;
    ASSERT_TRUE(query_device_info(L"PhysicalDrive1", d, true));
    EXPECT_FALSE(d.is_volume);
    EXPECT_EQ(d.id, L"1");
    EXPECT_EQ(d.path, sb.path(L"disk1.img"));
    EXPECT_EQ(d.detail, L"SER-1");
    EXPECT_EQ(d.size, 12288u);
    EXPECT_EQ(d.sector_size, 512u);
    EXPECT_EQ(d.volumes, (strings{folder(L"a"), folder(L"b")}));
    EXPECT_EQ(d.kind, kind_removable);  // the last volume's kind
    EXPECT_TRUE(d.is_system);

    ASSERT_TRUE(query_device_info(L"3", d, true));
    EXPECT_EQ(d.volumes, (strings{folder(L"c")}));
    EXPECT_FALSE(d.is_system);

    // Without its volumes a device is still the system's when the provider says so.
    t.set_system_devices(std::vector<int32_t>{3});
    ASSERT_TRUE(query_device_info(L"3", d, false));
    EXPECT_TRUE(d.volumes.empty());
    EXPECT_TRUE(d.is_system);
}

// std::nullopt means the system devices are unknown, so every device counts as the system's.
TEST_F(drives, every_device_is_the_systems_when_the_system_devices_are_unknown) {
    add_machine();
    t.set_system_devices(std::nullopt);
    drive_info d;
    ASSERT_TRUE(query_device_info(L"3", d, false));
    EXPECT_TRUE(d.is_system);
}

// A number nothing answers leaves the record empty with kind_none. Device 5's last field is false:
// it is found, but its size can't be read, so the query fails with kind_unknown, its id and path
// set and size 0.
TEST_F(drives, missing_and_unreadable_devices) {
    add_machine();
    t.add_device(5, {image(L"disk5.img", 4096), L"", 512, true, false});
    drive_info d;
    EXPECT_FALSE(query_device_info(L"PhysicalDrive9", d, true));
    EXPECT_EQ(d.kind, kind_none);
    EXPECT_EQ(d.id, L"");
    EXPECT_FALSE(d.is_volume);

    EXPECT_FALSE(query_device_info(L"5", d, true));
    EXPECT_EQ(d.kind, kind_unknown);  // it exists
    EXPECT_EQ(d.id, L"5");
    EXPECT_EQ(d.path, sb.path(L"disk5.img"));
    EXPECT_EQ(d.size, 0u);

    EXPECT_FALSE(query_device_info(L"not a device", d, true));
    EXPECT_EQ(d.kind, kind_none);
}

// Here path holds the label, and detail holds the serial in volume_serial_text's nine-character
// form.
TEST_F(drives, volume_record) {
    add_machine();
    drive_info v;
    ASSERT_TRUE(query_volume_info(sb.path(L"b/some/file"), v, true));
    EXPECT_TRUE(v.is_volume);
    EXPECT_EQ(v.id, folder(L"b"));
    EXPECT_EQ(v.path, L"Data");
    EXPECT_EQ(v.kind, kind_removable);
    EXPECT_FALSE(v.is_system);
    EXPECT_EQ(v.devices, (strings{L"1"}));
    EXPECT_FALSE(v.file_system.empty());
    EXPECT_GT(v.size, 0u);
    EXPECT_EQ(v.detail.size(), 9u);
    EXPECT_EQ(v.detail[4], L'-');

    // A path that is the volume folder itself also resolves. Passing false leaves devices empty.
    ASSERT_TRUE(query_volume_info(folder(L"a"), v, false));
    EXPECT_TRUE(v.is_system);
    EXPECT_TRUE(v.devices.empty());

    EXPECT_FALSE(query_volume_info(sb.path(L"gone/x"), v, true));
    EXPECT_EQ(v.kind, kind_none);
    EXPECT_FALSE(query_volume_info(sb.path(L"elsewhere"), v, true));
    EXPECT_EQ(v.id, L"");
}

// An empty system volume means it is unknown, so every volume counts as the system's. A path on no
// volume still does not.
TEST_F(drives, every_volume_is_the_systems_when_the_system_volume_is_unknown) {
    add_machine();
    EXPECT_FALSE(is_system_volume(sb.path(L"c/x")));
    t.set_system_volume(L"");
    EXPECT_TRUE(is_system_volume(sb.path(L"c/x")));
    EXPECT_FALSE(is_system_volume(sb.path(L"elsewhere")));  // on no volume at all
}

// probe_target returns 0 for a target that opens, 1 for one present with no raw access, and 2 for
// one missing or unreadable. probe_target_access must give the same code.
TEST_F(drives, probe_tells_openable_from_present_from_missing) {
    add_machine();
    t.add_device(5, {image(L"disk5.img", 4096), L"", 512, true, false});
    const struct {
        std::wstring path;
        int32_t result;
        const wchar_t* name;
        uint64_t size;
    } rows[] = {
        {L"PhysicalDrive3", 0, L"SER-3", 8192},
        {L"drive-5", 2, L"", 0},           // its size can't be read
        {L"PhysicalDrive9", 2, L"", 0},
        {sb.path(L"c/dir"), 1, nullptr, 0},  // a volume with no raw access
        {sb.path(L"gone/x"), 2, L"", 0},
        {sb.path(L"elsewhere"), 2, L"", 0},
    };
    for (const auto& r : rows) {
        // Starting from junk shows that probe_target overwrites name, size and identity. On 1 the
        // size is not checked.
        std::wstring name = L"junk", identity = L"junk";
        uint64_t size = 99;
        EXPECT_EQ(probe_target(r.path, name, size, identity), r.result) << testing::PrintToString(r.path);
        if (r.name) {
            EXPECT_EQ(name, r.name);
        }
        if (r.result != 1) {
            EXPECT_EQ(size, r.size);
        }
        // Only an openable target gets an identity.
        EXPECT_EQ(identity.empty(), r.result != 0);
        EXPECT_EQ(probe_target_access(r.path), r.result);
    }
    // An openable volume: its serial text and file-system size, and an identity to find again.
    std::wstring name, identity;
    uint64_t size = 0;
    EXPECT_EQ(probe_target(sb.path(L"b"), name, size, identity), 0);
    // An openable volume is named by its serial text.
    EXPECT_EQ(name.size(), 9u);
    EXPECT_FALSE(identity.empty());
    // The system's own device opens, but is never named for writing.
    EXPECT_EQ(probe_target(L"1", name, size, identity), 0);
    t.set_system_devices(std::vector<int32_t>{1});
    // The system's device still opens, but its identity comes back empty. drive_writer refuses an
    // empty identity as invalid input.
    EXPECT_EQ(probe_target(L"1", name, size, identity), 0);
    EXPECT_EQ(identity, L"");
}

// Builds its own volumes instead of add_machine. Volumes a and b have bin folders, c has none, and
// b is the system volume.
class recycle_bins : public drives {
protected:
    void SetUp() override {
        t.add_volume({folder(L"a"), L"", L"", kind_fixed, {}, false, folder(L"a/bin"), -1});
        t.add_volume({folder(L"b"), L"", L"", kind_fixed, {}, false, folder(L"b/bin"), -1});
        t.add_volume({folder(L"c"), L"", L"", kind_fixed, {}, false, L"", -1});
        t.set_system_volume(folder(L"b"));
    }
};

TEST_F(recycle_bins, hold_items_within_three_levels_other_than_the_bins_own_settings) {
    // A file four levels below the bin is not seen, so the bin still reads as empty.
    make_dirs(sb.path(L"a/bin/s1/s2/s3"));
    write_bytes(sb.path(L"a/bin/s1/s2/s3/deep.txt"), "x");  // a fourth level
    EXPECT_FALSE(recycle_bin_has_items(sb.path(L"a/x")));
    // The bin's own settings file on Windows; on Linux a file the user deleted like any other.
    write_bytes(sb.path(L"a/bin/s1/DESKTOP.INI"), "x");
    // A desktop.ini directly in a subfolder of the bin is the bin's own setting on Windows only.
    // It counts as an item on Linux.
    EXPECT_EQ(recycle_bin_has_items(sb.path(L"a/x")), oblivar::test::native_separator() != L'\\');
    // In a deleted folder it is the user's on both.
    vandel::remove_path(sb.path(L"a/bin/s1/DESKTOP.INI"), false);
    write_bytes(sb.path(L"a/bin/s1/s2/desktop.ini"), "x");
    EXPECT_TRUE(recycle_bin_has_items(sb.path(L"a/x")));
    EXPECT_FALSE(recycle_bin_has_items(sb.path(L"c")));  // no bin
}

// Volume d's last field gives a count, 3. That count answers first, and has_items returns true
// though nothing exists under d/bin.
TEST_F(recycle_bins, the_systems_count_is_asked_first) {
    t.add_volume({folder(L"d"), L"", L"", kind_fixed, {}, false, folder(L"d/bin"), 3});
    EXPECT_TRUE(recycle_bin_has_items(sb.path(L"d")));
}

TEST_F(recycle_bins, are_listed_in_volume_order_and_emptied_by_volume) {
    // Passing false lists every bin in volume order. Passing true lists only bins that hold items.
    EXPECT_EQ(list_recycle_bins(false), (strings{folder(L"a/bin"), folder(L"b/bin")}));
    EXPECT_TRUE(list_recycle_bins(true).empty());
    EXPECT_FALSE(recycle_bin_has_items(L""));
    write_bytes(sb.path(L"b/bin/old.doc"), "x");
    EXPECT_EQ(list_recycle_bins(true), (strings{folder(L"b/bin")}));
    // An empty or blank path means the system volume, here b.
    EXPECT_TRUE(recycle_bin_has_items(L" "));

    // An empty path means the system volume.
    EXPECT_EQ(recycler_folder(L""), folder(L"b/bin"));
    EXPECT_EQ(recycler_folder(sb.path(L"a/f")), folder(L"a/bin"));
    EXPECT_EQ(empty_recycle_bin(L""), err_ok);
    EXPECT_EQ(t.emptied(), (strings{folder(L"b")}));
    EXPECT_FALSE(recycle_bin_has_items(L""));
    // Volume c has no bin and the other path lies on no volume. Both give err_not_available and
    // empty nothing.
    EXPECT_EQ(empty_recycle_bin(sb.path(L"c/x")), err_not_available);
    EXPECT_EQ(empty_recycle_bin(sb.path(L"elsewhere")), err_not_available);
}

// The machine's own provider, read-only: it knows which volume holds the operating system.
TEST(system_targets, know_the_system_volume) {
#ifndef _WIN32
    // Inside a chroot "/" is no listed mount. The system volume would then be unknown and every
    // volume the system's, so the test skips.
    if (!oblivar::test::root_is_a_listed_mount()) GTEST_SKIP() << "\"/\" is no listed mount here (a chroot): the system volume is unknown and every volume counts as the system's";
#endif
    // This reads the machine's own provider, not image_targets.
    const std::wstring root = system_volume_root();
    ASSERT_FALSE(root.empty());
    EXPECT_TRUE(is_system_volume(root));
    const strings volumes = list_volumes();
    EXPECT_NE(std::find(volumes.begin(), volumes.end(), root), volumes.end());
    drive_info v;
    EXPECT_TRUE(query_volume_info(root, v, false));
    EXPECT_TRUE(v.is_system);
}

}  // namespace
