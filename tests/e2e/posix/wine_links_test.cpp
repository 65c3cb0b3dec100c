// Linux only: the Windows build's olvex under Wine on a folder, shared as drive E:, that holds
// Linux links. Wine lists a link to a folder as a reparse point and a link to a file as a plain
// file, and opens, renames and deletes what either names, even where asked not to follow it. The
// job never enters, writes, moves or removes what a link names, and says that it met links.
//
// What Wine 8 lets the job do with the links themselves: a link to a file is replaced by a file of
// the job's own, which then goes; a link to a folder can't lose its name without its folder going
// too, so it stays, and the job says why; a link whose target is gone is shown to no program.
#include "tests/e2e/e2e.h"
#include "tests/e2e/posix/windows_olvex.h"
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
    size_t failed;  // items the job couldn't do: a link that stays, and the folder it stays in
};

const std::wstring folder_warning = L"Warning: Directory is a symbolic link. Only the link will be removed.";
const std::wstring file_warning = L"Warning: File is a symbolic link. Only the link will be removed.";
const std::wstring kept_note = L"ERROR: Not available\nNote. It is a link that this system reaches through: its "
                               L"name can't be removed without removing what it names, so both were left as they were.";

TEST_F(wine_links_test, WhatALinkNamesIsNeverEnteredWrittenMovedOrRemoved) {
    const windows_olvex windows(sb, io_);
    if (!windows.ready()) GTEST_SKIP() << windows.skip();
    ASSERT_TRUE(windows.share_as_e(sb.path(L"drive")));
    // Deeper than the longest final path Wine tells.
    const std::string deep = std::string(100, 'd') + "/" + std::string(100, 'd') + "/" + std::string(100, 'd') + "/";
    const std::vector<link_case> cases = {
        {"folder outside", "", "../outside/dir", false, {folder_warning, L"link\\ ... FAIL\n" + kept_note}, 2},
        {"file outside", "", "../outside/keep.txt", false, {file_warning}, 0},
        {"file outside, deep", deep, "../../../../outside/keep.txt", false, {file_warning}, 0},
        // Walked once, by its own name. Its target goes first; Wine then shows the link no more.
        {"folder inside", "", "sub", false, {folder_warning, L"link\\ ... FAIL\nERROR: Path not found"}, 2},
        // Wine shows it to no program: the folder that holds it stays, under its own name.
        {"dangling", "", "../nothing", false, {}, 1},
        {"file given", "", "../outside/keep.txt", true, {file_warning, L"link ... OK"}, 0},
        {"folder given", "", "../outside/dir", true, {folder_warning, L"link\\ ... FAIL\n" + kept_note}, 1},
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
        const auto outside = state_of(root + L"/outside");

        // A link given is named by a path that spells its folders otherwise, as Windows lets a user.
        const std::wstring job = c.given ? L"E:\\CASE" + std::to_wstring(n) + L"\\JOB" : L"E:\\" + run_name + L"\\job";
        const program_result run =
            windows.run({L"--wipe=file", L"-k", L"--scheme=zero", c.given ? job + L"\\link" : job});
        for (const std::wstring& text : c.said) EXPECT_TRUE(holds(run.output, text)) << run.output;
        // Wiped once, by its own name (told OK, or WARN where the build takes nothing on Wine's word).
        EXPECT_EQ(count_of(run.output, L"b.txt ... "), c.given ? 0u : 1u) << run.output;
        EXPECT_FALSE(holds(run.output, L"b.txt ... FAIL")) << run.output;
        EXPECT_EQ(count_of(run.output, L" ... FAIL"), c.failed) << run.output;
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
                EXPECT_EQ(list_tree(root + L"/job"), std::vector<std::wstring>{L"link"}) << run.output;
            }
        }
    }
}

}  // namespace
}  // namespace oblivar::test
