// Linux only: the Windows build's olvex under Wine on a folder, shared as drive E:, that holds
// Linux links. Wine lists a link to a folder as a reparse point and a link to a file as a plain
// file, and opens, renames and deletes what either names, even where asked not to follow it; a
// link that leads nowhere it lists to no program, and a call by its name reaches whatever entry
// its search without case finds. The job never enters, writes, moves or removes what a link names,
// lists every link, and says of each what it will do with it and then what it did.
//
// What Wine 8 lets the job do with the links themselves: a link to a file is replaced by a file of
// the job's own, which then goes; a link to a folder can't lose its name without its folder going
// too, and a link that leads nowhere (also one to a file the job removed) can't be reached by its
// name: these stay, each told on its own line, and so do the folders that hold them, told so.
#include "tests/e2e/e2e.h"
#include "tests/e2e/posix/windows_olvex.h"
#include "tests/support/env.h"
#include "vandel/os_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace oblivar::test {
namespace {

using wine_links_test = e2e_test;

// Names, kinds, modes and contents under root.
std::map<std::wstring, std::string> state_of(const std::wstring& root) {
    std::map<std::wstring, std::string> out;
    for (const std::wstring& rel : list_tree(root)) {
        const std::wstring path = root + L"/" + rel;
        struct stat st {};
        lstat(vandel::to_os_bytes(path).c_str(), &st);
        std::string& seen = out[rel];
        seen = std::to_string(st.st_mode);
        if (S_ISREG(st.st_mode)) seen += ":" + read_bytes(path);
    }
    return out;
}

bool is_link(const std::wstring& path) {
    struct stat st {};
    return lstat(vandel::to_os_bytes(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

struct link_case {
    const char* name;
    std::string folder;  // of the link, inside the job
    std::string target;  // of the link, as Linux reads it
    bool given;          // the link itself is the path given to the job, not its folder
    std::vector<std::wstring> said;
    size_t failed;       // items the job couldn't do: a link that stays, and each folder it stays in
    bool twin = false;   // a file of the job beside the link, whose name differs only in case
};

const std::wstring removed = L"is a symbolic link. Only the link will be removed.";
const std::wstring folder_reached = L"Warning: Directory is a symbolic link that this system reaches through: its "
                                    L"name can't be removed without removing what it names, so it will be kept.";
const std::wstring file_unseen = L"Warning: File is a symbolic link that leads nowhere (what it names is missing, or "
                                 L"it leads round in a loop), and this system shows such a link to no program: it "
                                 L"can't be removed here, so it will be kept.";
const std::wstring file_in_job = L"Warning: File is a symbolic link to a file that this job removes. Then it leads "
                                 L"nowhere, and this system shows such a link to no program: it can't be removed "
                                 L"here, so it will be kept.";
const std::wstring stays_with = L" The folder that holds it stays with it.";
const std::wstring kept = L" ... FAIL\nERROR: Not available\nNote. It is a link ";
const std::wstring reached_note = L"link\\" + kept + L"that this system reaches through: its name can't be removed "
                                  L"without removing what it names, so it was left as it was.";
const std::wstring unseen_note = L"link" + kept + L"that leads nowhere (what it names is missing, or it leads round "
                                 L"in a loop), and this system shows such a link to no program: it can't be removed "
                                 L"here, so it was left as it was.";
const std::wstring in_job_note = L"link" + kept + L"to a file that this job removed. Now it leads nowhere, and this "
                                 L"system shows such a link to no program: it can't be removed here, so it was left "
                                 L"as it was.";
const std::wstring holds_kept =
    L"\\ ... FAIL\nERROR: Directory not empty\nNote. It holds an entry that was kept, as that entry's line says.";

TEST_F(wine_links_test, WhatALinkNamesIsNeverEnteredWrittenMovedOrRemoved) {
    const windows_olvex windows(sb, io_);
    if (!windows.ready()) GTEST_SKIP() << windows.skip();
    ASSERT_TRUE(windows.share_as_e(sb.path(L"drive")));
    // Deeper than the longest final path Wine tells.
    const std::string deep = std::string(100, 'd') + "/" + std::string(100, 'd') + "/" + std::string(100, 'd') + "/";
    const std::vector<link_case> cases = {
        {"folder outside", "", "../outside/dir", false, {folder_reached + stays_with, reached_note}, 2},
        {"file outside", "", "../outside/keep.txt", false, {L"Warning: File " + removed}, 0},
        {"file outside, deep", deep, "../../../../outside/keep.txt", false, {L"Warning: File " + removed}, 0},
        // Walked once, by its own name; its target goes, and it stays, as the analysis said.
        {"folder inside", "", "sub", false, {folder_reached + stays_with, reached_note}, 2},
        // Listed although Wine shows it to no program, and told.
        {"dangling", "", "../nothing", false, {file_unseen + stays_with, unseen_note}, 2},
        {"dangling, below", "inner/", "/nonexistent", false, {file_unseen + stays_with, unseen_note,
                                                              L"inner" + holds_kept}, 3},
        {"loop", "", "link", false, {file_unseen + stays_with, unseen_note}, 2},
        // Wine's search finds the file for the link's name: the file is wiped as itself, the link
        // stays.
        {"dangling beside a file of its name in other case", "", "../nothing", false,
         {file_unseen + stays_with, unseen_note}, 2, true},
        // Its target goes first; then it leads nowhere.
        {"file inside", "", "a.txt", false, {file_in_job + stays_with, in_job_note}, 2},
        {"file given", "", "../outside/keep.txt", true, {L"Warning: File " + removed, L"link ... OK"}, 0},
        {"folder given", "", "../outside/dir", true, {folder_reached, reached_note}, 1},
        {"dangling given", "", "../nothing", true, {file_unseen, unseen_note}, 1},
    };
    int n = 0;
    for (const link_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring run_name = L"case" + std::to_wstring(++n);
        const std::wstring root = sb.path(L"drive/" + run_name);
        make_dirs(root + L"/job/sub");
        make_dirs(root + L"/outside/dir");
        write_bytes(root + L"/job/a.txt", pattern_bytes(5000, "OBLIVAR-JOB-"));
        write_bytes(root + L"/job/sub/b.txt", pattern_bytes(5000, "OBLIVAR-SUB-"));
        write_bytes(root + L"/outside/keep.txt", pattern_bytes(5000, "OBLIVAR-KEEP-"));
        write_bytes(root + L"/outside/dir/inner.txt", pattern_bytes(5000, "OBLIVAR-INNER-"));
        const std::wstring link = root + L"/job/" + vandel::from_os_bytes(c.folder) + L"link";
        make_dirs(root + L"/job/" + vandel::from_os_bytes(c.folder));
        ASSERT_EQ(symlink(c.target.c_str(), vandel::to_os_bytes(link).c_str()), 0);
        if (c.twin) write_bytes(root + L"/job/LINK", pattern_bytes(5000, "OBLIVAR-TWIN-"));
        const auto outside = state_of(root + L"/outside");

        // A link given is named by a path that spells its folders otherwise, as Windows lets a user.
        const std::wstring job = c.given ? L"E:\\CASE" + std::to_wstring(n) + L"\\JOB" : L"E:\\" + run_name + L"\\job";
        const program_result run =
            windows.run({L"--wipe=file", L"-k", L"--scheme=zero", c.given ? job + L"\\link" : job});
        for (const std::wstring& text : c.said) EXPECT_TRUE(holds(run.output, text)) << run.output;
        // The analysis says what the job then does: a link that stays is never one whose link alone goes.
        EXPECT_EQ(count_of(run.output, removed), c.failed > 0 ? 0u : 1u) << run.output;
        // What stays stays for its own reason: no right was refused, nothing went missing.
        EXPECT_FALSE(holds(run.output, L"Access denied")) << run.output;
        EXPECT_FALSE(holds(run.output, L"Path not found")) << run.output;
        // Wiped once, by its own name (told OK, or WARN where the build takes nothing on Wine's word).
        EXPECT_EQ(count_of(run.output, L"b.txt ... "), c.given ? 0u : 1u) << run.output;
        EXPECT_FALSE(holds(run.output, L"b.txt ... FAIL")) << run.output;
        EXPECT_EQ(count_of(run.output, L" ... FAIL"), c.failed) << run.output;
        EXPECT_EQ(count_of(run.output, holds_kept), c.failed > 1 ? c.failed - 1 : 0u) << run.output;
        EXPECT_EQ(state_of(root + L"/outside"), outside) << run.output;
        EXPECT_EQ(is_link(link), c.failed > 0) << run.output;
        if (c.given) {
            EXPECT_TRUE(path_exists(root + L"/job/a.txt")) << run.output;
        } else {
            EXPECT_FALSE(path_exists(root + L"/job/a.txt")) << run.output;
            EXPECT_FALSE(path_exists(root + L"/job/sub")) << run.output;
            // What can't go keeps its place and its name.
            EXPECT_EQ(path_exists(root + L"/job"), c.failed > 0) << run.output;
            if (c.failed > 0) {
                const std::wstring folder = vandel::from_os_bytes(c.folder);
                std::vector<std::wstring> left{folder + L"link"};
                if (!folder.empty()) left.insert(left.begin(), folder);
                EXPECT_EQ(list_tree(root + L"/job"), left) << run.output;
            }
        }
    }
}

// Where the host can't be asked (no find of its own), a link that leads nowhere stays unseen: the
// folder that holds it can't go, keeps its own name, and says that it holds what wasn't listed,
// not that a right was refused.
TEST_F(wine_links_test, AFolderThatHoldsWhatNoListingShowedSaysSo) {
    const windows_olvex windows(sb, io_);
    if (!windows.ready()) GTEST_SKIP() << windows.skip();
    ASSERT_TRUE(windows.share_as_e(sb.path(L"drive")));
    make_dirs(sb.path(L"drive/job"));
    write_bytes(sb.path(L"drive/job/a.txt"), pattern_bytes(5000, "OBLIVAR-JOB-"));
    ASSERT_EQ(symlink("/nonexistent", vandel::to_os_bytes(sb.path(L"drive/job/link")).c_str()), 0);
    program_result run;
    {
        const scoped_env path("PATH", std::wstring(L"/nonexistent"));
        run = windows.run({L"--wipe=file", L"-k", L"--scheme=zero", L"E:\\job"});
    }
    EXPECT_TRUE(holds(run.output, L"E:\\job\\ ... FAIL\nERROR: Directory not empty\nNote. It holds entries that the job "
                                  L"did not list (made since it was looked at, or not shown by this system), so it "
                                  L"stays."))
        << run.output;
    EXPECT_FALSE(holds(run.output, L"Access denied")) << run.output;
    EXPECT_EQ(list_tree(sb.path(L"drive/job")), std::vector<std::wstring>{L"link"}) << run.output;
}

}  // namespace
}  // namespace oblivar::test
