// Windows: two volumes that answer one serial number (a cloned disk beside its source) are told
// apart by their own identity, so that files on them with one file index are never taken for
// names of one file. The system's namer is replaced by one that puts two folders of the sandbox
// on volumes of their own; everything else about the files is the system's answer.
#include "engine/engine.h"
#include "tests/engine/job_runner.h"
#include "tests/support/sandbox.h"
#include "vandel/files.h"
#include "vandel/strings.h"
#include "vandel/win32/file_ids.h"
#include "vandel/win32/windows.h"

#include <gtest/gtest.h>

namespace {

using namespace oblivar::test;

vandel::win32::scoped_handle open_entry(const std::wstring& path) {
    return vandel::win32::scoped_handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The path of what h has open as the system resolves it, in lower case; empty when unknown.
std::wstring final_path(HANDLE h) {
    std::wstring path(32768, L'\0');
    path.resize(GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), VOLUME_NAME_DOS));
    return vandel::to_lower(path);
}

// Puts what lies in folder a on one volume and what lies in folder b on another: both keep the
// serial of the volume that really holds them.
class two_volumes : public vandel::win32::volume_namer {
public:
    two_volumes(const std::wstring& a, const std::wstring& b)
        : a_(final_path(open_entry(a).get())), b_(final_path(open_entry(b).get())) {
        before_ = vandel::win32::set_volume_namer(this);
    }
    ~two_volumes() override { vandel::win32::set_volume_namer(before_); }
    two_volumes(const two_volumes&) = delete;
    two_volumes& operator=(const two_volumes&) = delete;

    std::wstring volume_of(HANDLE h) override {
        const std::wstring path = final_path(h);
        if (inside(path, a_)) return L"\\\\?\\Volume{0a0a0a0a-0000-0000-0000-000000000001}";
        if (inside(path, b_)) return L"\\\\?\\Volume{0b0b0b0b-0000-0000-0000-000000000002}";
        return vandel::win32::system_volume_of(h);
    }

private:
    static bool inside(const std::wstring& path, const std::wstring& folder) {
        return !folder.empty() && path.compare(0, folder.size(), folder) == 0 &&
               (path.size() == folder.size() || path[folder.size()] == L'\\');
    }
    std::wstring a_, b_;
    vandel::win32::volume_namer* before_ = nullptr;
};

// What the system answers for the file at path: its volume's serial and its 64-bit index.
std::pair<DWORD, uint64_t> serial_and_index(const std::wstring& path) {
    const vandel::win32::scoped_handle h = open_entry(path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h || !GetFileInformationByHandle(h.get(), &info)) return {0, 0};
    return {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// a\x and b\x answer one serial and one file index (two names of one file here, which the namer
// puts on two volumes, as a clone holds the same index as its source). Each is a file of its own
// volume with a name elsewhere, and neither is taken for a name of the other: a\x goes and its
// content stays for that other name; b\x, by then its file's only name, is wiped.
TEST(volume_identity, two_volumes_with_one_serial_are_told_apart) {
    sandbox sb;
    make_dirs(sb.path(L"a"));
    make_dirs(sb.path(L"b"));
    write_bytes(sb.path(L"a/x"), pattern_bytes(5000, "cloned"));
    if (!make_hard_link(sb.path(L"b/x"), sb.path(L"a/x"))) GTEST_SKIP() << "no hard links here";
    sb.require_inside(sb.path(L"a"));
    sb.require_inside(sb.path(L"b"));
    const auto answer = serial_and_index(sb.path(L"a/x"));
    ASSERT_NE(answer.second, 0u);
    ASSERT_EQ(serial_and_index(sb.path(L"b/x")), answer);

    const two_volumes namer(sb.path(L"a"), sb.path(L"b"));
    struct vandel::file_info a, b;
    ASSERT_EQ(vandel::file_info(sb.path(L"a/x"), a), vandel::kind_file);
    ASSERT_EQ(vandel::file_info(sb.path(L"b/x"), b), vandel::kind_file);
    EXPECT_TRUE(a.id.known && b.id.known);
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.id.index, answer.second);
    EXPECT_EQ(b.id.index, answer.second);

    job_runner job;
    EXPECT_EQ(job.run({sb.path(L"a/x"), sb.path(L"b/x")}, job_of(olvex::job_files)), olvex::state_partly_done)
        << job.dump();
    EXPECT_EQ(job.count(L"Warning: File has other names (hard links) outside the job, which hold its content: its "
                        L"content will not be overwritten, only this name will be removed."),
              2u)
        << job.dump();
    EXPECT_TRUE(job.has_block({L"x ... WARN",
                               L"Warning: Its content was not overwritten: the file has other names (hard links) "
                               L"outside the job, which still hold it. Only this name was removed.",
                               L"", L"WIPING FILES IN: " + sb.path(L"b\\"), L"x ... OK"}))
        << job.dump();
    EXPECT_EQ(job.status.done_bytes, 8192);
    EXPECT_FALSE(path_exists(sb.path(L"a/x")));
    EXPECT_FALSE(path_exists(sb.path(L"b/x")));
}

}  // namespace
