// Where an overwrite lands on Windows, by the volume's file-system name and the file's attributes.
#include "vandel/win32/overwrite_rules.h"
#include "vandel/win32/windows.h"

#include <gtest/gtest.h>

namespace {

using vandel::overwrite_reach;

TEST(overwrite_rules, where_an_overwrite_lands_on_windows) {
    struct row {
        const wchar_t* file_system;
        uint32_t attributes;
        overwrite_reach expected;
    };
    const row rows[] = {
        {L"NTFS", FILE_ATTRIBUTE_ARCHIVE, overwrite_reach::in_place},
        {L"NTFS", FILE_ATTRIBUTE_SPARSE_FILE | FILE_ATTRIBUTE_READONLY, overwrite_reach::in_place},
        {L"FAT", FILE_ATTRIBUTE_NORMAL, overwrite_reach::in_place},
        {L"FAT32", FILE_ATTRIBUTE_HIDDEN, overwrite_reach::in_place},
        {L"exFAT", FILE_ATTRIBUTE_ARCHIVE, overwrite_reach::in_place},
        // Compression writes a rewritten unit to new clusters.
        {L"NTFS", FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_ARCHIVE, overwrite_reach::elsewhere},
        {L"ReFS", FILE_ATTRIBUTE_ARCHIVE, overwrite_reach::unknown},
        {L"UDF", FILE_ATTRIBUTE_NORMAL, overwrite_reach::unknown},
        {L"", FILE_ATTRIBUTE_NORMAL, overwrite_reach::unknown},
    };
    for (const row& r : rows) {
        const vandel::overwrite_reach_info got = vandel::win32::reach_by_name(r.file_system, r.attributes);
        EXPECT_EQ(got.reach, r.expected) << r.attributes;
        EXPECT_EQ(got.file_system.substr(0, std::wstring(r.file_system).size()), r.file_system);
    }
}

}  // namespace
