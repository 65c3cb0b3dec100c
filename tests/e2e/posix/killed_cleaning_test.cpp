// Linux only: what a cleaning of free space stopped before its end leaves, and what only looks
// like it, on volumes the test made (a small tmpfs, an ext4 image on the guarded loop device). A
// cleaning killed (SIGKILL) while it fills the volume leaves its work folder there: the next
// cleaning given that folder tells of it before it writes (a simulation too), removes what the
// killed one made and overwrites its space with the rest; what the user put there stays. A user's
// folder that merely looks like a work folder stays whole, whatever it holds.
#include "tests/e2e/e2e.h"
#include "tests/support/mount.h"
#include "tests/support/posix/volume_tools.h"
#include "vandel/files.h"
#include "vandel/os_text.h"

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace oblivar::test {
namespace {

const std::wstring earlier =
    L"A work folder that an earlier cleaning of this volume left when it was stopped before its end";

// A small volume the test made: a tmpfs of 16 MiB, or an ext4 image of 32 MiB on the guarded loop
// device; skip() says why where it can't be had.
class test_volume {
public:
    test_volume(const sandbox& sb, bool ext4) {
        if (ext4) {
            image_ = std::make_unique<scoped_image_fs>(sb, sb.path(L"ext4.img"), sb.path(L"vol"), 32,
                                                       "mkfs.ext4 -q -F -b 4096", "ext4");
            if (!image_->mounted()) skip_ = image_->failure();
        } else {
            tmpfs_ = std::make_unique<scoped_tmpfs>(sb, sb.path(L"vol"), 16 << 10);
            if (!tmpfs_->mounted()) skip_ = "no tmpfs can be mounted here";
        }
        if (skip_.empty()) sb.require_inside(path() + L"/x");
    }
    const std::string& skip() const { return skip_; }
    std::wstring path() const { return image_ ? image_->path() : tmpfs_->path(); }

private:
    std::unique_ptr<scoped_tmpfs> tmpfs_;
    std::unique_ptr<scoped_image_fs> image_;
    std::string skip_;
};

// The work folder in folder that holds a work file with bytes in it; empty when there is none.
std::wstring filling_work_folder(const std::wstring& folder) {
    for (const std::wstring& entry : list_tree(folder)) {
        const size_t slash = entry.find(L'/');
        if (entry.compare(0, 6, L"olvex_") == 0 && slash != std::wstring::npos && slash + 1 < entry.size() &&
            vandel::file_size(folder + L"/" + entry) > 0)
            return folder + L"/" + entry.substr(0, slash + 1);
    }
    return std::wstring();
}

// Every name below folder with its mode, owner and bytes: what must stay as it was.
std::vector<std::string> snapshot(const std::wstring& folder) {
    std::vector<std::string> out;
    for (const std::wstring& name : list_tree(folder)) {
        const std::wstring path = folder + L"/" + name;
        struct stat st {};
        lstat(vandel::to_os_bytes(path).c_str(), &st);
        std::string line = vandel::to_os_bytes(name) + " " + std::to_string(st.st_mode) + " " +
                           std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
        if (S_ISREG(st.st_mode)) line += " " + read_bytes(path);
        out.push_back(line);
    }
    return out;
}

// The work files in the work folder at path (with a trailing separator): all but its record.
std::vector<std::wstring> work_files(const std::wstring& path) {
    std::vector<std::wstring> names;
    for (const std::wstring& name : list_tree(path))
        if (name.compare(0, 7, L"record.") != 0) names.push_back(name);
    return names;
}

class killed_cleaning_test : public e2e_test {
protected:
    // Starts a cleaning of folder (many passes) and kills it once a work file holds bytes. Returns
    // the work folder it left, with a trailing separator; empty when it ended first.
    std::wstring killed_cleaning(const std::wstring& folder) {
        running_program killed(own_folder() + OLVEX_PROGRAM, {L"--wipe=fspc", L"-k", L"--scheme=gutm", folder + L"/"},
                               "", io_);
        if (!killed.started()) return {};
        std::wstring left;
        while (left.empty() && !killed.ended()) left = filling_work_folder(folder);
        if (left.empty()) {
            ADD_FAILURE() << "the cleaning ended before it could be killed: " << killed.wait().output;
            return {};
        }
        EXPECT_EQ(kill(killed.process_id(), SIGKILL), 0);
        killed.wait();
        return left;
    }

    // A cleaning of folder, which must have ended without a failure: on ext4 it may tell of free
    // space it could not reach, and end not completely successful.
    program_result clean(const std::wstring& folder, bool simulation = false) {
        args options{L"--wipe=fspc", L"-k", L"--scheme=zero", folder + L"/"};
        if (simulation) options.insert(options.begin() + 2, L"--simulation");
        program_result run = olvex(options);
        EXPECT_TRUE(run.exit_code == 0 || (run.exit_code == 1 && !holds(run.output, L"ERROR"))) << run.output;
        return run;
    }
};

// The next cleaning of the volume tells of the killed one's work folder before it writes, removes
// it, and leaves the volume with the free space it had before the killed one began.
TEST_F(killed_cleaning_test, the_next_cleaning_removes_the_work_folder_a_killed_one_left) {
    std::string skipped;
    for (const bool ext4 : {false, true}) {
        SCOPED_TRACE(ext4 ? "ext4" : "tmpfs");
        test_volume volume(sb, ext4);
        if (!volume.skip().empty()) {
            skipped += " " + volume.skip();
            continue;
        }
        write_bytes(volume.path() + L"/keep.txt", "keep");
        const std::vector<std::wstring> tree = list_tree(volume.path());
        const uint64_t free_before = all_free_bytes(volume.path());

        const std::wstring left = killed_cleaning(volume.path());
        ASSERT_FALSE(left.empty());
        ASSERT_TRUE(is_directory(left));
        ASSERT_LT(all_free_bytes(volume.path()), free_before);

        const std::vector<std::wstring> with_left = list_tree(volume.path());
        const program_result simulated = clean(volume.path(), true);
        EXPECT_TRUE(holds(simulated.output, L"Note. " + earlier + L" will be removed, with its ")) << simulated.output;
        EXPECT_TRUE(holds(simulated.output, L"Path: " + left)) << simulated.output;
        EXPECT_EQ(list_tree(volume.path()), with_left);

        const program_result next = clean(volume.path());
        EXPECT_TRUE(holds(next.output, L"Note. " + earlier + L" was removed, with its ")) << next.output;
        EXPECT_TRUE(holds(next.output, L"Path: " + left)) << next.output;
        EXPECT_EQ(list_tree(volume.path()), tree);
        EXPECT_EQ(all_free_bytes(volume.path()), free_before);
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// What the user put into a work folder a killed cleaning left stays, and so does the folder; the
// job says so, and what the cleaning made goes.
TEST_F(killed_cleaning_test, what_the_user_put_into_a_left_work_folder_stays) {
    test_volume volume(sb, false);
    if (!volume.skip().empty()) GTEST_SKIP() << volume.skip();
    const uint64_t free_before = all_free_bytes(volume.path());
    const std::wstring left = killed_cleaning(volume.path());
    ASSERT_FALSE(left.empty());
    const std::vector<std::wstring> made = work_files(left);
    ASSERT_FALSE(made.empty());
    write_bytes(left + L"notes.txt", "the user's notes");
    write_bytes(left + L"qwertyui", "named as a work file is");

    const std::wstring stays =
        L" stays, with what it holds that this program can't tell as its own: notes.txt, qwertyui.";
    const std::wstring its =
        made.size() == 1 ? L" Its work file (" : L" Its " + std::to_wstring(made.size()) + L" work files (";
    const std::wstring cleaned = made.size() == 1 ? L": its space is cleaned with the rest of the free space."
                                                  : L": their space is cleaned with the rest of the free space.";
    const program_result simulated = clean(volume.path(), true);
    EXPECT_TRUE(holds(simulated.output, L"Note. " + earlier + stays + its)) << simulated.output;
    EXPECT_TRUE(holds(simulated.output, L") will be removed" + cleaned)) << simulated.output;
    const program_result next = clean(volume.path());
    EXPECT_EQ(next.exit_code, 0) << next.output;
    EXPECT_TRUE(holds(next.output, L"Note. " + earlier + stays + its)) << next.output;
    EXPECT_TRUE(holds(next.output, (made.size() == 1 ? L") was removed" : L") were removed") + cleaned)) << next.output;
    EXPECT_TRUE(holds(next.output, L"Path: " + left)) << next.output;
    EXPECT_EQ(list_tree(left), (std::vector<std::wstring>{L"notes.txt", L"qwertyui"}));
    EXPECT_EQ(read_bytes(left + L"notes.txt"), "the user's notes");
    EXPECT_EQ(read_bytes(left + L"qwertyui"), "named as a work file is");

    // Nothing else of the killed cleaning's stayed.
    sb.require_inside(left);
    remove_tree(left);
    EXPECT_TRUE(list_tree(volume.path()).empty());
    EXPECT_EQ(all_free_bytes(volume.path()), free_before);
}

// A work file of a killed cleaning that another program holds open stays, with the record and
// the folder: the job says its space was not cleaned and is not completely successful. Once it is
// let go, the next cleaning removes the rest.
TEST_F(killed_cleaning_test, a_work_file_another_program_holds_open_stays_and_is_told) {
    test_volume volume(sb, false);
    if (!volume.skip().empty()) GTEST_SKIP() << volume.skip();
    const uint64_t free_before = all_free_bytes(volume.path());
    const std::wstring left = killed_cleaning(volume.path());
    ASSERT_FALSE(left.empty());
    const std::vector<std::wstring> made = work_files(left);
    ASSERT_FALSE(made.empty());
    const int held = ::open(vandel::to_os_bytes(left + made[0]).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);

    const program_result next = clean(volume.path());
    ::close(held);
    EXPECT_EQ(next.exit_code, 1) << next.output;
    EXPECT_TRUE(holds(next.output, L"Warning: " + earlier +
                                       L" stays: one of its work files is held open by another program, and the "
                                       L"free space it holds is not cleaned."))
        << next.output;
    EXPECT_TRUE(holds(next.output, L"Path: " + left)) << next.output;
    EXPECT_TRUE(holds(next.output, L"WARNING: Some tasks were not completely successful")) << next.output;
    EXPECT_EQ(work_files(left), std::vector<std::wstring>{made[0]});
    EXPECT_EQ(list_tree(left).size(), 2u);  // and the record

    const program_result last = clean(volume.path());
    EXPECT_EQ(last.exit_code, 0) << last.output;
    EXPECT_TRUE(holds(last.output, L"Note. " + earlier + L" was removed, with its work file (")) << last.output;
    EXPECT_TRUE(list_tree(volume.path()).empty());
    EXPECT_EQ(all_free_bytes(volume.path()), free_before);
}

// A user's folder named as a work folder is (many words have eight letters) stays whole, byte for
// byte, whatever it holds and whoever holds it; the job, simulated or not, says nothing of it.
TEST_F(killed_cleaning_test, a_users_folder_named_as_a_work_folder_stays_whole) {
    test_volume volume(sb, true);
    if (!volume.skip().empty()) GTEST_SKIP() << volume.skip();
    const std::wstring root = volume.path();
    int held = -1;
    const struct {
        const wchar_t* folder;
        std::function<void(const std::wstring&)> make;
    } rows[] = {
        {L"olvex_personal",
         [](const std::wstring& f) {
             write_bytes(f + L"/passport", "passport scan");
             write_bytes(f + L"/invoices", "invoices 2024");
             chmod(vandel::to_os_bytes(f + L"/invoices").c_str(), 0444);
         }},
        {L"olvex_settings", [](const std::wstring&) {}},
        {L"docs/olvex_receipts", [](const std::wstring& f) { write_bytes(f + L"/receipt", "receipt"); }},
        {L"olvex_visitors",
         [](const std::wstring& f) {
             write_bytes(f + L"/guestbook", "another user's");
             for (const std::wstring& p : {f + L"/guestbook", f})
                 lchown(vandel::to_os_bytes(p).c_str(), 4343, 4343);
         }},
        {L"olvex_heldopen",
         [&held](const std::wstring& f) {
             write_bytes(f + L"/document", "open in an editor");
             held = ::open(vandel::to_os_bytes(f + L"/document").c_str(), O_RDONLY | O_CLOEXEC);
         }},
        {L"olvex_readonly",
         [](const std::wstring& f) {
             write_bytes(f + L"/abcdefgh", "named as a work file is");
             write_bytes(f + L"/contract", "contract");
             for (const wchar_t* name : {L"/abcdefgh", L"/contract"})
                 chmod(vandel::to_os_bytes(f + name).c_str(), 0444);
             chmod(vandel::to_os_bytes(f).c_str(), 0555);
         }},
    };
    std::vector<std::vector<std::string>> before;
    for (const auto& r : rows) {
        make_dirs(root + L"/" + r.folder);
        r.make(root + L"/" + r.folder);
        before.push_back(snapshot(root + L"/" + r.folder));
    }
    ASSERT_GE(held, 0);
    const std::vector<std::wstring> tree = list_tree(root);

    std::vector<program_result> runs{clean(root, true), clean(root), clean(root + L"/docs")};
    ::close(held);
    for (const program_result& run : runs) EXPECT_FALSE(holds(run.output, L"work folder")) << run.output;
    EXPECT_EQ(list_tree(root), tree);
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(snapshot(root + L"/" + rows[i].folder), before[i]) << vandel::to_os_bytes(rows[i].folder);
}

}  // namespace
}  // namespace oblivar::test
