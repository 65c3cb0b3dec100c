// olvex run by a plain user on what it made read-only: a folder's write permission, lifted to
// rename and remove what the job wipes, is put back wherever the folder stays, and what was
// wiped and removed is counted as done. Run as root, the system would refuse nothing. And what
// a plain user can't be shown: on xfs, that the overwritten values of attributes are home; and
// what it can: on ext4, that they were overwritten where they lie.
#include "tests/e2e/e2e.h"
#include "tests/support/image_scan.h"
#include "tests/support/mount.h"
#include "tests/support/posix/plain_user.h"
#include "vandel/os_text.h"

#include <sys/xattr.h>
#include <unistd.h>

namespace oblivar::test {
namespace {

class protection_test : public e2e_test {
protected:
    void SetUp() override {
        e2e_test::SetUp();
        user_ = std::make_unique<plain_user>(sb, L"u");
    }

    // Writes a file of the user's folder, with its mode.
    void make_user_file(const std::wstring& rel, int mode) {
        const std::wstring path = user_->path(rel);
        make_dirs(path.substr(0, path.find_last_of(L'/')));
        write_bytes(path, pattern_bytes(5000, "OBLIVAR-MARKER-"));
        set_mode(path, mode);
    }

    // Gives what the test made to the user, then sets the modes of its folders.
    void hand_over(const std::vector<std::pair<std::wstring, int>>& folder_modes) {
        user_->hand_over();
        for (const auto& [rel, mode] : folder_modes) set_mode(user_->path(rel), mode);
    }

    // Runs olvex as the user on the paths of its folder.
    program_result olvex_as_user(const args& options, const std::vector<std::wstring>& rels) {
        args all = options;
        for (const auto& rel : rels) {
            sb.require_inside(user_->path(rel));
            all.push_back(plain_user::seen(rel));
        }
        const std::wstring output = io_ + L"/user-output.txt";
        program_result run;
        run.exit_code = user_->run_program(own_folder() + OLVEX_PROGRAM, all, output);
        run.output = read_bytes(output);
        return run;
    }

    std::unique_ptr<plain_user> user_;
};

TEST_F(protection_test, AFileInAReadOnlyFolderGoesAndTheFolderKeepsItsMode) {
    if (!user_->unavailable().empty()) GTEST_SKIP() << user_->unavailable();
    make_user_file(L"docs/a.txt", 0644);
    make_user_file(L"docs/b.txt", 0444);
    make_user_file(L"docs/c.txt", 0644);
    hand_over({{L"docs", 0555}});
    const program_result run = olvex_as_user({L"--wipe=file", L"--skip-confirm"}, {L"docs/a.txt", L"docs/b.txt"});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(list_tree(user_->path(L"docs")), (std::vector<std::wstring>{L"c.txt"}));
    EXPECT_EQ(mode_of(user_->path(L"docs")), 0555);
    EXPECT_TRUE(holds(run.output, L"Items Completed: 2\n")) << run.output;
    EXPECT_TRUE(holds(run.output, L"FINISHED: All Done OK")) << run.output;
}

TEST_F(protection_test, AReadOnlyTreeOfOnesOwnIsWipedAndRemovedWhole) {
    if (!user_->unavailable().empty()) GTEST_SKIP() << user_->unavailable();
    make_user_file(L"tree/a.txt", 0444);
    make_user_file(L"tree/sub/b.txt", 0644);
    make_user_file(L"tree/sub/deeper/c.txt", 0400);
    make_dirs(user_->path(L"tree/empty"));
    hand_over({{L"tree/sub/deeper", 0500}, {L"tree/sub", 0555}, {L"tree/empty", 0555}, {L"tree", 0555}});
    const program_result run = olvex_as_user({L"--wipe=file", L"--skip-confirm"}, {L"tree"});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_FALSE(path_exists(user_->path(L"tree")));
    EXPECT_TRUE(holds(run.output, L"Items Completed: 7\n")) << run.output;
    EXPECT_TRUE(holds(run.output, L"FINISHED: All Done OK")) << run.output;
}

// Files modified since the date stay, and so does their read-only folder, as it was; the
// folder that was emptied goes.
TEST_F(protection_test, AChosenFolderThatKeepsAFileKeepsItsMode) {
    if (!user_->unavailable().empty()) GTEST_SKIP() << user_->unavailable();
    make_user_file(L"keep/old.txt", 0444);
    make_user_file(L"keep/new.txt", 0444);
    make_user_file(L"keep/sub/old.txt", 0644);
    set_write_time(user_->path(L"keep/old.txt"), 631152000);  // 1990
    set_write_time(user_->path(L"keep/sub/old.txt"), 631152000);
    hand_over({{L"keep/sub", 0555}, {L"keep", 0555}});
    const program_result run =
        olvex_as_user({L"--wipe=file", L"--skip-confirm", L"--mod-time=2000-01-01"}, {L"keep"});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(list_tree(user_->path(L"keep")), (std::vector<std::wstring>{L"new.txt"}));
    EXPECT_EQ(read_bytes(user_->path(L"keep/new.txt")), pattern_bytes(5000, "OBLIVAR-MARKER-"));
    EXPECT_EQ(mode_of(user_->path(L"keep")), 0555);
    EXPECT_EQ(mode_of(user_->path(L"keep/new.txt")), 0444);
}

// The system may refuse to put a folder's mode back whole: its owner, not of the folder's group,
// can't set the bit that has new entries take that group. Its line says so.
TEST_F(protection_test, AModeThatCantBePutBackIsTold) {
    if (!user_->unavailable().empty()) GTEST_SKIP() << user_->unavailable();
    make_user_file(L"shared/a.txt", 0644);
    hand_over({});
    ASSERT_EQ(lchown(vandel::to_os_bytes(user_->path(L"shared")).c_str(), plain_user::id, 0), 0);
    set_mode(user_->path(L"shared"), 02555);
    const program_result run = olvex_as_user({L"--wipe=file", L"--skip-confirm"}, {L"shared/a.txt"});
    EXPECT_EQ(run.exit_code, 1) << run.output;  // not all as it was: no clean success
    EXPECT_FALSE(path_exists(user_->path(L"shared/a.txt")));
    EXPECT_EQ(mode_of(user_->path(L"shared")), 0555);
    EXPECT_TRUE(holds(run.output, L"a.txt ... OK\nWarning: Its permissions or read-only attribute, changed for the "
                                  L"wipe, could not be put back as they were.\nPath: " +
                                      plain_user::seen(L"shared/\n")))
        << run.output;
}

// Only the volume's device shows xfs's metadata home, and a plain user may not read it: the file
// goes, its line tells why its values may remain, and the job ends unconfirmed, not done.
TEST_F(protection_test, AttributesOnXfsAreToldUnprovenToAPlainUser) {
    if (!user_->unavailable().empty()) GTEST_SKIP() << user_->unavailable();
    hand_over({});
    scoped_image_fs fs(sb, sb.path(L"volume.img"), user_->path(L"mnt"), 300, "mkfs.xfs -q -f", "xfs");
    if (!fs.mounted()) GTEST_SKIP() << fs.failure();
    make_user_file(L"mnt/payslip.pdf", 0644);
    const std::string origin = "https://example.org/payslip.pdf";
    ASSERT_EQ(setxattr(vandel::to_os_bytes(user_->path(L"mnt/payslip.pdf")).c_str(), "user.xdg.origin.url",
                       origin.data(), origin.size(), 0),
              0);
    for (const wchar_t* rel : {L"mnt", L"mnt/payslip.pdf"})
        ASSERT_EQ(lchown(vandel::to_os_bytes(user_->path(rel)).c_str(), plain_user::id, plain_user::id), 0);
    const program_result run = olvex_as_user({L"--wipe=file", L"--skip-confirm"}, {L"mnt/payslip.pdf"});
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_FALSE(path_exists(user_->path(L"mnt/payslip.pdf")));
    EXPECT_TRUE(holds(run.output, L"Warning: Its extended attributes were overwritten, but their old values may remain "
                                  L"on the disk: its device could not be read to see them there (Permission "
                                  L"denied).\nPath: " + plain_user::seen(L"mnt/payslip.pdf\n")))
        << run.output;
    EXPECT_TRUE(holds(run.output, L"Items Completed: 0\n")) << run.output;
    EXPECT_TRUE(holds(run.output, L"WARNING: Everything chosen was overwritten, but whether its old content is gone "
                                  L"can't be told here"))
        << run.output;
}

// A plain user can't read ext4's superblock either: the job judges by what ext4 charges the file,
// which on an ordinary volume holds the block of its attributes and nothing apart.
TEST_F(protection_test, AttributesOnExt4AreWipedForAPlainUser) {
    if (!user_->unavailable().empty()) GTEST_SKIP() << user_->unavailable();
    hand_over({});
    const std::wstring image = sb.path(L"volume.img");
    scoped_image_fs fs(sb, image, user_->path(L"mnt"), 64, "mkfs.ext4 -q -F -b 4096", "ext4");
    if (!fs.mounted()) GTEST_SKIP() << fs.failure();
    make_user_file(L"mnt/tool.tar.gz", 0644);
    // As a browser sets them: the second no longer fits in the inode, and goes to a block.
    const std::string origin = "https://downloads.example.org/OBLIVAR-ORIGIN-3f81/tool.tar.gz";
    const std::string referrer = "https://www.example.org/OBLIVAR-REFERRER-c5d2/download?from=release";
    for (const auto& [name, value] : {std::pair{"user.xdg.origin.url", origin}, {"user.xdg.referrer.url", referrer}})
        ASSERT_EQ(setxattr(vandel::to_os_bytes(user_->path(L"mnt/tool.tar.gz")).c_str(), name, value.data(),
                           value.size(), 0),
                  0);
    for (const wchar_t* rel : {L"mnt", L"mnt/tool.tar.gz"})
        ASSERT_EQ(lchown(vandel::to_os_bytes(user_->path(rel)).c_str(), plain_user::id, plain_user::id), 0);
    const program_result run = olvex_as_user({L"--wipe=file", L"--skip-confirm"}, {L"mnt/tool.tar.gz"});
    EXPECT_FALSE(path_exists(user_->path(L"mnt/tool.tar.gz")));
    // The volume's image lies where the user can't look, which its line tells; of its values, nothing.
    EXPECT_FALSE(holds(run.output, L"extended attributes")) << run.output;
    EXPECT_TRUE(holds(run.output, L"This volume is kept in a file")) << run.output;
    EXPECT_TRUE(holds(run.output, L"Items Completed: 1\n")) << run.output;
    fs.release();
    for (const std::string marker : {"OBLIVAR-ORIGIN-3f81", "OBLIVAR-REFERRER-c5d2"})
        EXPECT_EQ(marker_bytes_outside_journal(image, marker), 0u) << marker;
}

}  // namespace
}  // namespace oblivar::test
