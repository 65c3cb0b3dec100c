#pragma once
// Linux only: files and folders laid out so that ext4 charges them otherwise than their length
// says (fragmented, preallocated, sparse, inline), for tests of where it keeps attribute values.
#include <cstddef>
#include <string>

namespace oblivar::test {

enum class ext4_shape {
    file,               // 10,000 bytes
    folder,             // empty (inline where the volume has inline data)
    inline_file,        // 20 bytes (inline where the volume has inline data)
    fragmented_file,    // 24 blocks of 4 KiB, most apart from the one before: a leaf of extents
    fragmented_folder,  // 150 entries in blocks apart from one another: a leaf of extents
    preallocated,       // 5,000 bytes, and a megabyte kept past its end
    sparse,             // 10 MiB with one block written
};

// Makes path in that shape; other: a path beside it, outside what is tested, for what is made
// between its blocks. Fails the test where it can't.
void make_ext4_shape(const std::wstring& path, const std::wstring& other, ext4_shape shape);

// Gives path a small value (user.xdg.origin.url, origin) and values of 1,500 bytes of pattern
// (user.value0, user.value1, ...: a block holds two beside the small one), then removes the first
// removed of those. Fails the test where it can't.
void give_ext4_values(const std::wstring& path, const std::string& origin, const std::string& pattern,
                      size_t values, size_t removed = 0);

}  // namespace oblivar::test
