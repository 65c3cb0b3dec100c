// Names that Windows trims as it reads a path ("dir." is read as "dir", "report.pdf " as
// "report.pdf"), beside the entries they are trimmed to. Such names are made through "\\?\"; a
// listing gives them whole. A typed path keeps Windows' reading, unless both entries exist; a
// name listed (a folder's walk, or given in "\\?\" form) is taken as it is.
#include "tests/engine/job_runner.h"
#include "tests/support/sandbox.h"
#include "vandel/win32/windows.h"

#include <gtest/gtest.h>

namespace {

using namespace oblivar::test;

class ExactNames : public sandbox_test {
protected:
    // The path in the form the system takes as written.
    std::wstring exact(const std::wstring& rel) const { return L"\\\\?\\" + sb.path(rel); }
    void make_folder(const std::wstring& rel) const {
        ASSERT_TRUE(CreateDirectoryW(exact(rel).c_str(), nullptr)) << GetLastError();
    }
    // t/dir/keep.txt, t/dir./chosen.txt, t/report.pdf and t/report.pdf (with a blank), each
    // holding its own name.
    void make_twins() const {
        for (const wchar_t* folder : {L"t", L"t\\dir", L"t\\dir."}) make_folder(folder);
        for (const wchar_t* file : {L"t\\dir\\keep.txt", L"t\\dir.\\chosen.txt", L"t\\report.pdf", L"t\\report.pdf "})
            write_bytes(exact(file), std::string(file, file + std::wcslen(file)));
    }
    std::vector<std::wstring> twins() const {
        return {L"dir./", L"dir./chosen.txt", L"dir/", L"dir/keep.txt", L"report.pdf", L"report.pdf "};
    }
};

// A typed path that Windows reads as another entry that exists too is refused with its reason;
// nothing of either is touched, and the job fails.
TEST_F(ExactNames, ATypedNameThatStandsForTwoEntriesTouchesNeither) {
    make_twins();
    sb.require_inside(sb.path(L"t"));
    struct row {
        std::wstring typed, written, read;
    } rows[] = {
        {sb.path(L"t\\dir."), L"dir.", L"dir"},
        {sb.path(L"t\\dir.\\"), L"dir.", L"dir"},
        {sb.path(L"t\\report.pdf "), L"report.pdf ", L"report.pdf"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.typed.begin(), r.typed.end()));
        job_runner job;
        EXPECT_EQ(job.run({r.typed}, job_of(olvex::job_files)), olvex::state_failed) << job.dump();
        EXPECT_TRUE(job.has_block({L"ERROR: Invalid input parameter(s)", L"Path: " + r.typed,
                                   L"Note. Two entries answer to this name: \"" + r.written + L"\" as it is written and \"" +
                                       r.read + L"\" as Windows reads it. Which one was meant can't be told, so neither "
                                                L"is touched. To choose one, write \\\\?\\ before its full path: Windows "
                                                L"then takes the name as it is written."}))
            << job.dump();
        EXPECT_EQ(list_tree(sb.path(L"t")), twins());
    }
}

// Where only the trimmed entry exists, a typed path is read as Windows reads it; a name given
// in "\\?\" form, and every name a folder's walk lists, is the entry of that very name.
TEST_F(ExactNames, AListedOrPrefixedNameIsTheEntryOfThatName) {
    make_twins();
    make_folder(L"solo");
    write_bytes(sb.path(L"solo\\alone"), "alone");
    sb.require_inside(sb.path(L"t"));
    sb.require_inside(sb.path(L"solo"));

    job_runner typed;
    EXPECT_EQ(typed.run({sb.path(L"solo\\alone.")}, job_of(olvex::job_files)), olvex::state_done) << typed.dump();
    EXPECT_FALSE(path_exists(sb.path(L"solo\\alone")));

    job_runner prefixed;
    EXPECT_EQ(prefixed.run({exact(L"t\\dir."), exact(L"t\\report.pdf ")}, job_of(olvex::job_files)), olvex::state_done)
        << prefixed.dump();
    EXPECT_EQ(list_tree(sb.path(L"t")), (std::vector<std::wstring>{L"dir/", L"dir/keep.txt", L"report.pdf"}));
    // The lines name what went as a user writes it.
    EXPECT_TRUE(prefixed.has(L"WIPING FILES IN: " + sb.path(L"t\\dir.\\"))) << prefixed.dump();
    EXPECT_TRUE(prefixed.has(L"WIPING FILES IN: " + sb.path(L"t\\"))) << prefixed.dump();

    make_folder(L"t\\dir.");
    write_bytes(exact(L"t\\dir.\\x."), "x");
    write_bytes(exact(L"t\\report.pdf."), "dot");
    job_runner walked;
    EXPECT_EQ(walked.run({sb.path(L"t")}, job_of(olvex::job_files)), olvex::state_done) << walked.dump();
    EXPECT_FALSE(path_exists(sb.path(L"t")));
}

}  // namespace
