#pragma once
// Linux only: a file system on an image of the sandbox whose files and folders carry extended
// attributes, and what a job left of their values on the medium, scanned raw outside the journal
// or log.
#include "tests/support/mount.h"
#include "tests/support/sandbox.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace oblivar::test {

// How an image is made and mounted.
struct image_layout {
    const char* name;
    const char* mkfs;
    const char* type;
    uint64_t mib;
};

inline const image_layout ext4{"ext4", "mkfs.ext4 -q -F -b 4096", "ext4", 64};
// mkfs.xfs makes nothing smaller than 300 MiB.
inline const image_layout xfs{"xfs", "mkfs.xfs -q -f", "xfs", 300};
inline const image_layout btrfs{"btrfs", "mkfs.btrfs -q -f", "btrfs", 256};

inline void PrintTo(const image_layout& layout, std::ostream* out) { *out << layout.name; }

// Sets the attribute of the file or folder at path; fails the test where it can't.
void set_attribute(const std::wstring& path, const std::string& name, const std::string& value);

// A volume on the image name.img of the sandbox, mounted at the sandbox's folder mount.
struct image_volume {
    image_volume(const sandbox& sb, const image_layout& layout = ext4, const std::wstring& name = L"volume",
                 const std::wstring& mount = L"mnt");
    // Puts what was written in its home blocks (xfs's sync writes its log only), as time would.
    void settle();
    // Unmounts it and returns the bytes of marker left on the medium outside the journal.
    uint64_t left_outside_journal(const std::string& marker);
    // As left_outside_journal, with the volume still mounted: what is on the medium by now.
    uint64_t left_now(const std::string& marker);

    std::wstring image;
    scoped_image_fs fs;
};

}  // namespace oblivar::test
