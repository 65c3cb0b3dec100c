// Volume, device and recycle-bin jobs end to end through the engine's front-end interface, on
// image files and folders of the sandbox standing for the machine's targets.
#include "engine/drives.h"
#include "engine/engine.h"
#include "tests/engine/job_runner.h"
#include "tests/support/image_targets.h"
#include "tests/support/sandbox.h"
#include "vandel/files.h"
#include "vandel/version.h"

#include <gtest/gtest.h>

namespace {

using namespace oblivar::test;
using olvex::job_options;

// Bytes in each image file (256 KiB). The volume test expects pass_bytes to equal this and the
// device test expects total_bytes to equal it, so changing it changes those checks too.
constexpr size_t image_size = 256 * 1024;

// Fixture: each test gets a sandbox with one device, 2, backed by disk2.img, and one fixed volume
// at folder v backed by v.img, with its recycle bin at v/bin.
class EngineTargets : public sandbox_test {
protected:
    EngineTargets() {
        t.add_device(2, {t.image(L"disk2.img", image_size), L"SER-2", 512, true, true});
        // The {2} ties the volume to device 2. That is why the device job on 2 also lists this
        // volume's root in t.taken(), though only disk2.img is written.
        t.add_volume({volume_root, t.image(L"v.img", image_size), L"DATA", olvex::kind_fixed, {2}, false, bin, -1});
    }
    // A job built by job_of uses scheme 0, so a full pass leaves image_size zero bytes; anything
    // short of that fails here.
    bool all_zero(const std::wstring& image) const { return read_bytes(image) == std::string(image_size, '\0'); }
    // The refused and simulated jobs count on every image still reading as image_size 'x' bytes,
    // so this holds only if no byte was written.
    bool untouched(const std::wstring& image) const { return read_bytes(image) == std::string(image_size, 'x'); }

    // Must stay declared before volume_root and bin, which are initialized from it in declaration
    // order.
    image_targets t{sb};
    const std::wstring volume_root = t.folder(L"v");
    const std::wstring bin = t.folder(L"v/bin");
    // One runner per test; a test that needs several jobs makes its own, since a finished engine
    // refuses a new job until reset.
    job_runner job;
};

TEST_F(EngineTargets, VolumeJobWritesTheWholeVolume) {
    job.start({volume_root}, job_of(olvex::job_volumes));
    // The title is read between start_job and confirm_start. false gives the bare drive name; true
    // prefixes it with the job's kind.
    EXPECT_EQ(job.engine.job_title(false), L"Local Drive (" + volume_root + L")");
    EXPECT_EQ(job.engine.job_title(true), L"Volume Local Drive (" + volume_root + L")");
    job.engine.confirm_start();
    EXPECT_EQ(job.wait_end(), olvex::state_done) << job.dump();
    EXPECT_TRUE(all_zero(sb.path(L"v.img")));
    EXPECT_TRUE(untouched(sb.path(L"disk2.img")));
    // t.taken() records each volume root the job took. Only this volume's root is listed, and
    // disk2.img is left as it was.
    EXPECT_EQ(t.taken(), std::vector<std::wstring>{volume_root});
    EXPECT_EQ(job.status.drive_count, 1);
    // One pass of the zeros scheme covers the whole 262144-byte image.
    EXPECT_EQ(job.status.pass_bytes, static_cast<int64_t>(image_size));
    EXPECT_TRUE(job.has(L"VOLUME: (" + volume_root + L")"));
    EXPECT_TRUE(job.mentions(L"Serial: "));
    EXPECT_TRUE(job.has_block({L"Wiping Volume", L"", L"Finished OK", L""}));
    EXPECT_TRUE(job.has(L"Volumes: 1"));
    EXPECT_FALSE(job.has(L"REMOVING PATHS..."));
}

TEST_F(EngineTargets, DeviceJobWritesTheWholeDeviceHoldingItsVolumes) {
    job.start({L"PhysicalDrive2"}, job_of(olvex::job_devices));
    // Formatted with the same routine the engine uses, so the title and the Free line match
    // exactly.
    const std::wstring size = vandel::format_bytes<std::wstring>(image_size);
    EXPECT_EQ(job.engine.job_title(true), L"Device 2 (" + size + L")");
    job.engine.confirm_start();
    EXPECT_EQ(job.wait_end(), olvex::state_done) << job.dump();
    EXPECT_TRUE(all_zero(sb.path(L"disk2.img")));
    EXPECT_TRUE(untouched(sb.path(L"v.img")));
    // The device's volume is taken even though its own image, v.img, stays untouched.
    EXPECT_EQ(t.taken(), std::vector<std::wstring>{volume_root});
    EXPECT_EQ(job.status.total_bytes, static_cast<int64_t>(image_size));
    EXPECT_TRUE(job.has_block({L"DEVICE: 2", L"Serial: SER-2", L"Free  : " + size, L""}));
    EXPECT_TRUE(job.has_block({L"PHYSICAL DEVICE: 2", L"Wiping Device", L"", L"Finished OK"}));
    EXPECT_TRUE(job.has(L"Physical Drives: 1"));
    // Prints the whole log into the test output so its layout can be inspected.
    std::printf("%s", job.dump().c_str());
}

TEST_F(EngineTargets, SystemTargetsAreRefusedAndNothingIsWritten) {
    struct row {
        int32_t type;
        std::wstring path, note;
    };
    // Marks the fixture's own volume and device 2 as the system's, so each job below must be
    // refused at analysis.
    t.set_system_volume(volume_root);
    t.set_system_devices(std::vector<int32_t>{2});
    // The device row passes the bare number "2"; the other tests pass "PhysicalDrive2", and both
    // spellings are accepted.
    for (const row& r : {row{olvex::job_volumes, volume_root, L"Note. Wiping the system volume is prohibited"},
                         row{olvex::job_devices, L"2", L"Note. Wiping the system device is prohibited"}}) {
        // A fresh runner per row, because the failed first job would leave its engine in a state
        // that refuses the second.
        job_runner j;
        // The analysis fails, so run's confirm_start is refused and wait_end returns the failed
        // state at once.
        EXPECT_EQ(j.run({r.path}, job_of(r.type)), olvex::state_failed) << j.dump();
        EXPECT_TRUE(j.has_block({L"ERROR: Access denied", r.note})) << j.dump();
        EXPECT_TRUE(j.has(L"Note. No files or directories were modified"));
    }
    EXPECT_TRUE(untouched(sb.path(L"v.img")));
    EXPECT_TRUE(untouched(sb.path(L"disk2.img")));
    EXPECT_TRUE(t.taken().empty());

    // Nor is the system volume's root folder wiped as files, however it is spelled.
    make_dirs(volume_root + L"sub");
    // A bare engine: start_job itself refuses the files job with err_invalid_input, and the engine
    // never leaves idle.
    olvex::engine e;
    // The second spelling reaches the root through sub/.., so the refusal depends on the resolved
    // path, not the text. "\n" is the separator, so each string is one path.
    for (const std::wstring& root : {volume_root, volume_root + L"sub" + native_separator() + L".."})
        EXPECT_EQ(e.start_job(root, job_of(olvex::job_files), L"\n"), olvex::err_invalid_input) << root.c_str();
    EXPECT_EQ(e.get_state(), olvex::state_idle);
    EXPECT_TRUE(is_directory(volume_root + L"sub"));
}

// What the analysis of a volume says when it can't be wiped: its serial and size first, then why.
TEST_F(EngineTargets, VolumesThatCannotBeWrittenSaySo) {
    struct row {
        std::wstring root;
        std::vector<std::wstring> block;
    } rows[] = {
        // Memory or network file systems have no block device to write.
        {t.folder(L"mem"),
         {L"ERROR: Not available", L"Note. This volume has no block device of its own; it can't be wiped as a whole"}},
        // A volume the system lists but whose file system can't be read.
        {sb.path(L"gone") + native_separator(), {L"ERROR: Access denied", L"Note. Failed to access volume information"}},
    };
    for (const auto& r : rows) {
        // Each root is registered as a RAM-kind volume with no image, label, device or bin. The
        // "gone" path names a folder that was never made.
        t.add_volume({r.root, L"", L"", olvex::kind_ram, {}, false, L"", -1});
        job_runner j;
        EXPECT_EQ(j.run({r.root}, job_of(olvex::job_volumes)), olvex::state_failed) << j.dump();
        // Index of the first error line. The two lines before it must be the volume's Serial and
        // Free lines.
        const int64_t at = j.find(r.block.front());
        ASSERT_GE(at, 2) << j.dump();
        EXPECT_TRUE(j.has_block(r.block)) << j.dump();
        // compare(0, 8, ...) tests an 8-character prefix; "Serial: " and "Free  : " are both
        // exactly 8 characters.
        EXPECT_EQ(j.log[static_cast<size_t>(at) - 2].compare(0, 8, L"Serial: "), 0) << j.dump();
        EXPECT_EQ(j.log[static_cast<size_t>(at) - 1].compare(0, 8, L"Free  : "), 0) << j.dump();
    }
}

TEST_F(EngineTargets, UnknownTargetsFailTheAnalysis) {
    // A device number that no device answers to is no device at all.
    EXPECT_EQ(job.run({L"PhysicalDrive7"}, job_of(olvex::job_devices)), olvex::state_failed) << job.dump();
    EXPECT_TRUE(job.has_block({L"DEVICE: 7", L"ERROR: Invalid input parameter(s)", L"Note. Device ID is invalid"}));
    job_runner other;
    // A folder in the sandbox that no registered volume has as its root.
    const std::wstring outside = sb.path(L"elsewhere");
    make_dirs(outside);
    EXPECT_EQ(other.run({outside}, job_of(olvex::job_volumes)), olvex::state_failed) << other.dump();
    EXPECT_TRUE(other.has_block({L"ERROR: Path not found", L"Note. Volume path is invalid"}));
}

// A volume job takes the volume's root itself, however spelled; a folder or file inside it names
// no volume, and nothing is written.
TEST_F(EngineTargets, OnlyTheVolumesRootNamesTheVolume) {
    // t.folder returns the folder with a trailing separator, which is why the file name is
    // appended directly.
    write_bytes(t.folder(L"v/sub") + L"f.txt", "data");
    const std::wstring sep(1, native_separator());
    // Four paths inside the volume: the folder with and without its trailing separator, a file in
    // it, and a path that goes up and back down into sub.
    for (const std::wstring& inside : {t.folder(L"v/sub"), vandel::remove_trailing_separator(t.folder(L"v/sub")),
                                       t.folder(L"v/sub") + L"f.txt", t.folder(L"v/sub") + L".." + sep + L"sub"}) {
        job_runner j;
        EXPECT_EQ(j.run({inside}, job_of(olvex::job_volumes)), olvex::state_failed) << j.dump();
        // The analysis still names the volume that holds the path before refusing it.
        EXPECT_TRUE(j.has_block({L"VOLUME: (" + volume_root + L")", L"ERROR: Path not found",
                                 L"Note. Volume path is invalid"}))
            << j.dump();
    }
    EXPECT_TRUE(untouched(sb.path(L"v.img")));
    EXPECT_TRUE(t.taken().empty());

    job_options o = job_of(olvex::job_volumes);
    // Simulated, so the accepted spellings run to done without writing v.img.
    o.simulate = 1;
    // Three spellings of the root: with the separator, without it, and through sub/.. .
    for (const std::wstring& root : {volume_root, vandel::remove_trailing_separator(volume_root),
                                     t.folder(L"v/sub") + L".." + sep}) {
        job_runner j;
        EXPECT_EQ(j.run({root}, o), olvex::state_done) << j.dump();
    }
}

TEST_F(EngineTargets, SimulatedTargetsCountButAreNotWritten) {
    job_options o = job_of(olvex::job_devices);
    o.simulate = 1;
    // Bare device number again; the simulation still counts bytes as done but writes nothing.
    EXPECT_EQ(job.run({L"2"}, o), olvex::state_done) << job.dump();
    EXPECT_TRUE(untouched(sb.path(L"disk2.img")));
    EXPECT_EQ(job.status.done_bytes, 1024);
    EXPECT_TRUE(job.has_block({L"PHYSICAL DEVICE: 2", L"Wiping Device", L"", L"Finished OK", L""}));
    // A simulation takes no volume.
    EXPECT_TRUE(t.taken().empty());
}

TEST_F(EngineTargets, RecycleBinJobWipesItsItemsAndEmptiesIt) {
    // Windows is detected by its path separator; the bin's contents are counted differently on
    // each platform.
    const bool windows = native_separator() == L'\\';
    make_dirs(bin + L"dir");
    write_bytes(bin + L"a.txt", "a");
    write_bytes(bin + L"dir" + native_separator() + L"b.txt", "b");
    // On Windows this is taken as the bin's own settings file and is neither counted nor logged;
    // on Linux it is an ordinary deleted item.
    write_bytes(bin + L"desktop.ini", "settings");
    job.start({volume_root}, job_of(olvex::job_recycler));
    // The recycler title has two spaces before the parenthesis.
    EXPECT_EQ(job.engine.job_title(true), L"Recycler  (" + volume_root + L")");
    job.engine.confirm_start();
    EXPECT_EQ(job.wait_end(), olvex::state_done) << job.dump();
    EXPECT_TRUE(job.has(L"Recycler: " + bin));
    // a.txt, dir, b.txt and the bin itself; on Linux desktop.ini is a file the user deleted.
    EXPECT_TRUE(job.has(windows ? L"Recycler Items: 4" : L"Recycler Items: 5")) << job.dump();
    EXPECT_TRUE(job.has(L"a.txt ... OK"));
    EXPECT_TRUE(job.has(L"b.txt ... OK"));
    EXPECT_EQ(job.mentions(L"desktop.ini"), !windows) << job.dump();
    // t.emptied() records each volume whose bin the system was asked to empty after the items were
    // wiped.
    EXPECT_EQ(t.emptied(), std::vector<std::wstring>{volume_root});
    EXPECT_TRUE(is_directory(bin));
    // The bin folder itself remains, with nothing left in it on either platform.
    EXPECT_TRUE(list_tree(bin).empty());
    std::printf("%s", job.dump().c_str());
}

TEST_F(EngineTargets, RecycleBinWithATimeLimitIsNotEmptied) {
    write_bytes(bin + L"new.txt", "n");
    job_options o = job_of(olvex::job_recycler);
    // With modified_before set, the job wipes only what matches and does not ask the system to
    // empty the bin.
    o.modified_before = 1000;  // everything is newer
    // The state is done even though no item matched.
    EXPECT_EQ(job.run({volume_root}, o), olvex::state_done) << job.dump();
    EXPECT_TRUE(t.emptied().empty());
    EXPECT_EQ(read_bytes(bin + L"new.txt"), "n");
}

TEST_F(EngineTargets, RecycleBinJobWithoutPathsTakesEveryBin) {
    const std::wstring root2 = t.folder(L"w"), bin2 = t.folder(L"w/bin");
    // A second, removable volume with its own bin, so two bins exist.
    t.add_volume({root2, L"", L"", olvex::kind_removable, {}, false, bin2, -1});
    write_bytes(bin2 + L"c.txt", "c");
    // An empty path list makes the job take the bin of every registered volume that has one.
    job.start({}, job_of(olvex::job_recycler));
    EXPECT_EQ(job.engine.job_title(true), L"Recyclers Multiple");
    job.engine.confirm_start();
    EXPECT_EQ(job.wait_end(), olvex::state_done) << job.dump();
    // One path per bin.
    EXPECT_EQ(job.status.path_count, 2);
    // The order in which the bins were emptied: w's bin comes before v's here.
    EXPECT_EQ(t.emptied(), (std::vector<std::wstring>{root2, volume_root}));
    EXPECT_FALSE(path_exists(bin2 + L"c.txt"));
}

TEST(EngineTargetsNone, RecycleBinJobWithoutPathsOrBinsIsRefused) {
    sandbox sb;
    image_targets t{sb};
    // The only volume has no bin.
    t.add_volume({t.folder(L"v"), L"", L"", olvex::kind_fixed, {}, false, L"", -1});
    olvex::engine e;
    // With no path and no bin anywhere, start_job fails with err_path_not_found, not
    // err_invalid_input, and the engine stays idle.
    EXPECT_EQ(e.start_job(nul_separator, job_of(olvex::job_recycler), nul_separator), olvex::err_path_not_found);
    EXPECT_EQ(e.get_state(), olvex::state_idle);
    // A volume without a bin, named: the analysis says so.
    job_runner job;
    // Named explicitly, the volume passes start_job, and the failure shows up in the analysis log
    // instead.
    EXPECT_EQ(job.run({sb.path(L"v")}, job_of(olvex::job_recycler)), olvex::state_failed) << job.dump();
    EXPECT_TRUE(job.has_block({L"ERROR: Invalid input parameter(s)", L"Note. This volume does not have a recycler"}));
}

// A bin the system fails to empty.
class stuck_bin_targets : public image_targets {
public:
    using image_targets::image_targets;
    // Emptying always fails, while wiping the items still goes ahead.
    olvex::error_code empty_recycle_bin(const std::wstring&) override { return olvex::err_failed; }
};

TEST(EngineTargetsStuck, RecycleBinThatFailsToEmptyIsLoggedAndCounted) {
    sandbox sb;
    stuck_bin_targets t{sb};
    const std::wstring bin = t.folder(L"v/bin");
    t.add_volume({t.folder(L"v"), L"", L"", olvex::kind_fixed, {}, false, bin, -1});
    write_bytes(bin + L"a.txt", "a");
    job_runner job;
    // partly_done: a.txt was wiped but the bin could not be emptied.
    EXPECT_EQ(job.run({sb.path(L"v")}, job_of(olvex::job_recycler)), olvex::state_partly_done) << job.dump();
    EXPECT_TRUE(job.has_block({bin + L" ... FAIL", L"ERROR: Operation failed", L"Note. The recycle bin could not be emptied."}))
        << job.dump();
    // The bin counts as the one failure and a.txt as the one success.
    EXPECT_EQ(job.status.failed_count, 1);
    EXPECT_EQ(job.status.done_count, 1);
}

// A bin the system empties itself; here it leaves what the job left, to be looked at.
class keeping_bin_targets : public image_targets {
public:
    using image_targets::image_targets;
    // Reports success without removing anything, so the test can see exactly what the job itself
    // left.
    olvex::error_code empty_recycle_bin(const std::wstring&) override { return olvex::err_ok; }
};

// Laid out as a Windows bin: one user's folder holding the bin's settings, a deleted file and a
// deleted folder. Only on Windows is that desktop.ini the bin's own, and it stays; the one in the
// deleted folder, and on Linux every one, is a file the user deleted and is wiped with its line.
TEST(EngineTargetsBin, OnlyTheWindowsBinsOwnSettingsStay) {
    const bool windows = native_separator() == L'\\';
    sandbox sb;
    keeping_bin_targets t{sb};
    // The user folder is named like a per-user folder of a Windows bin.
    const std::wstring bin = t.folder(L"v/bin"), user = bin + L"S-1-5-21-7" + native_separator();
    t.add_volume({t.folder(L"v"), L"", L"", olvex::kind_fixed, {}, false, bin, -1});
    make_dirs(user + L"$RDIR");
    write_bytes(user + L"$RAB12CD.txt", "a");
    write_bytes(user + L"$RDIR" + native_separator() + L"b.txt", "b");
    // A mixed-case name inside a deleted folder is still wiped on Windows; only the user folder's
    // own desktop.ini is kept.
    write_bytes(user + L"$RDIR" + native_separator() + L"DeskTop.INI", "the user's");
    write_bytes(user + L"desktop.ini", "settings");
    job_runner job;
    EXPECT_EQ(job.run({sb.path(L"v")}, job_of(olvex::job_recycler)), olvex::state_done) << job.dump();
    for (const wchar_t* line : {L"$RAB12CD.txt ... OK", L"b.txt ... OK", L"DeskTop.INI ... OK"})
        EXPECT_TRUE(job.has(line)) << job.dump();
    EXPECT_EQ(job.has(L"desktop.ini ... OK"), !windows) << job.dump();
    if (windows) {
        // list_tree gives paths relative to bin with '/' separators, and marks folders with a
        // trailing '/'.
        EXPECT_EQ(list_tree(bin), (std::vector<std::wstring>{L"S-1-5-21-7/", L"S-1-5-21-7/desktop.ini"}));
        EXPECT_EQ(read_bytes(user + L"desktop.ini"), "settings");
    } else {
        EXPECT_TRUE(list_tree(bin).empty()) << testing::PrintToString(list_tree(bin));
    }
}

}  // namespace
