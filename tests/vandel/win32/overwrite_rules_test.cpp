// Where an overwrite lands on Windows, by what the system tells of the file and its volume.
#include "vandel/win32/overwrite_rules.h"
#include "vandel/win32/windows.h"

#include <gtest/gtest.h>

namespace {

using vandel::overwrite_reach;

constexpr uint32_t reparse = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE;
constexpr uint32_t cloud_tag = 0x9000001A;  // a cloud-files placeholder

TEST(overwrite_rules, where_an_overwrite_lands_on_windows) {
    struct row {
        const wchar_t* file_system;
        bool remote;
        uint32_t attributes;
        uint32_t tag;
        bool resident;
        overwrite_reach expected;
    };
    const row rows[] = {
        {L"NTFS", false, FILE_ATTRIBUTE_ARCHIVE, 0, false, overwrite_reach::in_place},
        {L"NTFS", false, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, 0, false, overwrite_reach::in_place},
        {L"FAT", false, FILE_ATTRIBUTE_NORMAL, 0, false, overwrite_reach::in_place},
        {L"FAT32", false, FILE_ATTRIBUTE_HIDDEN, 0, false, overwrite_reach::in_place},
        {L"exFAT", false, FILE_ATTRIBUTE_ARCHIVE, 0, false, overwrite_reach::in_place},
        // Only NTFS keeps data in a file's own record.
        {L"FAT32", false, FILE_ATTRIBUTE_ARCHIVE, 0, true, overwrite_reach::in_place},
        // A link's tag says nothing of data (and a link is never written).
        {L"NTFS", false, reparse, IO_REPARSE_TAG_SYMLINK, false, overwrite_reach::in_place},
        // A rewritten unit goes to new clusters.
        {L"NTFS", false, FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_ARCHIVE, 0, false, overwrite_reach::elsewhere},
        {L"NTFS", false, FILE_ATTRIBUTE_SPARSE_FILE | FILE_ATTRIBUTE_READONLY, 0, false, overwrite_reach::elsewhere},
        {L"NTFS", false, FILE_ATTRIBUTE_ENCRYPTED, 0, false, overwrite_reach::elsewhere},
        {L"NTFS", false, reparse, IO_REPARSE_TAG_WOF, false, overwrite_reach::elsewhere},
        // Deduplicated content lies in a chunk store other files share.
        {L"NTFS", false, reparse, IO_REPARSE_TAG_DEDUP, false, overwrite_reach::shared},
        // Some other program's filter decides where the data goes; or the tag couldn't be read.
        {L"NTFS", false, reparse, cloud_tag, false, overwrite_reach::unknown},
        {L"NTFS", false, reparse, 0, false, overwrite_reach::unknown},
        {L"NTFS", false, FILE_ATTRIBUTE_ARCHIVE, 0, true, overwrite_reach::in_metadata},
        // A server's name for the file system it serves from tells nothing.
        {L"NTFS", true, FILE_ATTRIBUTE_ARCHIVE, 0, false, overwrite_reach::unknown},
        {L"FAT32", true, FILE_ATTRIBUTE_ARCHIVE, 0, false, overwrite_reach::unknown},
        {L"ReFS", false, FILE_ATTRIBUTE_ARCHIVE, 0, false, overwrite_reach::unknown},
        {L"UDF", false, FILE_ATTRIBUTE_NORMAL, 0, false, overwrite_reach::unknown},
        {L"", false, FILE_ATTRIBUTE_NORMAL, 0, false, overwrite_reach::unknown},
    };
    for (const row& r : rows) {
        vandel::win32::file_facts facts;
        facts.file_system = r.file_system;
        facts.remote = r.remote;
        facts.attributes = r.attributes;
        facts.reparse_tag = r.tag;
        facts.resident = r.resident;
        const vandel::overwrite_reach_info got = vandel::win32::reach_of(facts);
        EXPECT_EQ(got.reach, r.expected) << r.file_system << " " << r.remote << " " << std::hex << r.attributes
                                         << " " << r.tag << " " << r.resident;
        EXPECT_EQ(got.file_system.substr(0, std::wstring(r.file_system).size()), r.file_system);
    }
}

TEST(overwrite_rules, a_fill_of_free_space_can_not_be_told_on_the_network_only) {
    struct row {
        const wchar_t* file_system;
        bool remote;
        uint32_t attributes;
        overwrite_reach expected;
        const wchar_t* told;
    };
    const row rows[] = {
        {L"NTFS", true, FILE_ATTRIBUTE_DIRECTORY, overwrite_reach::unknown, L"NTFS, on the network"},
        {L"FAT32", true, FILE_ATTRIBUTE_DIRECTORY, overwrite_reach::unknown, L"FAT32, on the network"},
        // The fill makes files of its own: the root's attributes and a file system's way with an
        // overwrite play no part.
        {L"NTFS", false, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_COMPRESSED, overwrite_reach::in_place, L"NTFS"},
        {L"ReFS", false, FILE_ATTRIBUTE_DIRECTORY, overwrite_reach::in_place, L"ReFS"},
    };
    for (const row& r : rows) {
        vandel::win32::file_facts facts;
        facts.file_system = r.file_system;
        facts.remote = r.remote;
        facts.attributes = r.attributes;
        const vandel::overwrite_reach_info got = vandel::win32::fill_reach(facts);
        EXPECT_EQ(got.reach, r.expected) << r.file_system << " " << r.remote;
        EXPECT_EQ(got.file_system, r.told);
    }
}

}  // namespace
