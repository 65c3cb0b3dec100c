// Linux only: files and folders written block by block, each block put on the medium before the
// next of another file or folder, so that ext4 places them apart.
#include "tests/support/posix/ext4_shapes.h"
#include "tests/support/sandbox.h"
#include "vandel/os_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace oblivar::test {

namespace {

// This matches the 4 KiB block size the shapes count in, for example in fragmented_file and
// sparse.
constexpr size_t block = 4096;

void write_at(int fd, size_t at, const std::string& bytes) {
    // A failed ASSERT here only returns from this helper, so the caller goes on after a short
    // write.
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)), static_cast<ssize_t>(bytes.size()));
}

// The path is opened read-only just to fsync it, which works for a folder as well as a file.
void put_on_medium(const std::wstring& path) {
    const int fd = open(vandel::to_os_bytes(path).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fsync(fd), 0);
    close(fd);
}

// Entries whose long names fill a folder's block with about twenty, made in turns in both folders.
void make_folders_in_turns(const std::wstring& folder, const std::wstring& other) {
    make_dirs(folder);
    make_dirs(other);
    for (int i = 0; i < 150; ++i)
        for (const std::wstring* f : {&folder, &other}) {
            // Names run from 1000 to 1149, so every name is 4 digits plus 180 'n's, 184 characters
            // in all. The fsync after each one makes the two folders' blocks alternate on the
            // medium.
            write_bytes(*f + L"/" + std::to_wstring(1000 + i) + std::wstring(180, L'n'), "");
            put_on_medium(*f);
        }
}

}  // namespace

void make_ext4_shape(const std::wstring& path, const std::wstring& other, ext4_shape shape) {
    // The folder shapes return before any file is opened.
    if (shape == ext4_shape::folder) return make_dirs(path);
    if (shape == ext4_shape::fragmented_folder) return make_folders_in_turns(path, other);
    // O_EXCL makes this fail, and fail the test, when path already exists.
    const int fd = open(vandel::to_os_bytes(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string content = pattern_bytes(10000, "OBLIVAR-CONTENT-");
    switch (shape) {
    case ext4_shape::file:
        write_at(fd, 0, content);
        break;
    case ext4_shape::inline_file:
        write_at(fd, 0, content.substr(0, 20));
        break;
    case ext4_shape::fragmented_file: {
        const int between = open(vandel::to_os_bytes(other).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(between, 0);
        // Each block is synced before the other file's block is written, so the two files' blocks
        // interleave.
        for (size_t i = 0; i < 24; ++i) {
            write_at(fd, i * block, content.substr(0, block));
            ASSERT_EQ(fsync(fd), 0);
            write_at(between, i * block, content.substr(0, block));
            ASSERT_EQ(fsync(between), 0);
        }
        close(between);
        break;
    }
    case ext4_shape::preallocated:
        write_at(fd, 0, content.substr(0, 5000));
        // FALLOC_FL_KEEP_SIZE reserves 1 MiB while the file's size stays at 5,000 bytes.
        ASSERT_EQ(fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 1 << 20), 0);
        break;
    case ext4_shape::sparse:
        // The size is set to 10 MiB, and only block 100 is written, at offset 409,600.
        ASSERT_EQ(ftruncate(fd, 10 << 20), 0);
        write_at(fd, 100 * block, content.substr(0, block));
        break;
    // These cases have already returned above; they are listed only to keep the switch complete.
    case ext4_shape::folder:
    case ext4_shape::fragmented_folder:
        break;
    }
    close(fd);
}

void give_ext4_values(const std::wstring& path, const std::string& origin, const std::string& pattern,
                      size_t values, size_t removed) {
    const std::string p = vandel::to_os_bytes(path);
    ASSERT_EQ(setxattr(p.c_str(), "user.xdg.origin.url", origin.data(), origin.size(), 0), 0);
    const std::string value = pattern_bytes(1500, pattern);
    for (size_t i = 0; i < values; ++i)
        ASSERT_EQ(setxattr(p.c_str(), ("user.value" + std::to_string(i)).c_str(), value.data(), value.size(), 0), 0);
    for (size_t i = 0; i < removed; ++i)
        ASSERT_EQ(removexattr(p.c_str(), ("user.value" + std::to_string(i)).c_str()), 0);
}

}  // namespace oblivar::test
