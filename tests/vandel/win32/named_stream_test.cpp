// A named data stream is opened through its own file's or folder's handle, never by a path, and
// removed through the handle it was opened as. Wine keeps no streams: relative to a folder's
// handle it reaches the entry ":name" inside the folder, and relative to a file's handle nothing;
// what stands for a stream here is such an entry, and a file named as the stream's path would be
// is the one a path reaches.
#include "vandel/file_stream.h"

#include "tests/support/sandbox.h"
#include "tests/support/wine.h"
#include "vandel/folder_handle.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace oblivar::test;
using vandel::file_stream;

TEST(named_stream, is_written_and_removed_through_its_owners_handle_never_by_a_path) {
    if (!running_under_wine()) GTEST_SKIP() << "stands in for streams as Wine reaches them";
    sandbox sb;
    const std::wstring folder = sb.path(L"Photos"), file = folder + L"\\photo.jpg";
    make_dirs(folder);
    write_bytes(file, "photo");
    // What the folder's and the file's handles reach for their stream "Thumbnail" (the file's:
    // nothing), and what the paths of those streams name.
    write_bytes(folder + L"\\:Thumbnail", "thumb");
    write_bytes(folder + L":Thumbnail", "beside the folder");
    write_bytes(file + L":Thumbnail", "beside the file");
    sb.require_inside(folder);

    vandel::folder_handle owner;
    ASSERT_TRUE(owner.open(folder));
    file_stream s;
    ASSERT_TRUE(s.open_stream(owner, L"Thumbnail", vandel::open_read_write));
    EXPECT_EQ(s.size(), 5);
    ASSERT_EQ(s.write("THUMB", 5), 5);
    EXPECT_TRUE(s.remove_stream());
    EXPECT_FALSE(s.is_open());
    EXPECT_FALSE(path_exists(folder + L"\\:Thumbnail"));

    file_stream photo(file, vandel::open_read_write);
    ASSERT_TRUE(photo.is_open());
    EXPECT_FALSE(s.open_stream(photo, L"Thumbnail", vandel::open_read_write));
    photo.close();
    EXPECT_EQ(read_bytes(folder + L":Thumbnail"), "beside the folder");
    EXPECT_EQ(read_bytes(file + L":Thumbnail"), "beside the file");
    EXPECT_EQ(read_bytes(file), "photo");
}

TEST(named_stream, only_a_streams_own_name_in_an_opening_mode_is_taken) {
    sandbox sb;
    const std::wstring folder = sb.path(L"Photos");
    make_dirs(folder);
    write_bytes(sb.path(L"other"), "other");
    sb.require_inside(folder);
    vandel::folder_handle owner;
    ASSERT_TRUE(owner.open(folder));
    file_stream s;
    const std::wstring names[] = {L"", L"x:$DATA", L"..\\other", L"../other", std::wstring(L"x\0y", 3)};
    for (const std::wstring& name : names) EXPECT_FALSE(s.open_stream(owner, name, vandel::open_read_write));
    // Streams are wiped where they are, never made.
    EXPECT_FALSE(s.open_stream(owner, L"new", vandel::open_create_read_write));
    EXPECT_FALSE(path_exists(folder + L"\\:new"));
    EXPECT_FALSE(path_exists(folder + L":new"));
    // A stream open_stream did not open is no stream to remove.
    s.open(sb.path(L"other"), vandel::open_read_write);
    ASSERT_TRUE(s.is_open());
    EXPECT_FALSE(s.remove_stream());
    EXPECT_EQ(read_bytes(sb.path(L"other")), "other");
}

}  // namespace
