// Linux: attribute values set through the path calls; the medium scanned once it is unmounted.
#include "tests/support/posix/image_volume.h"

#include "tests/support/image_scan.h"
#include "tests/support/posix/volume_tools.h"
#include "vandel/os_text.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <vector>

namespace oblivar::test {

void set_attribute(const std::wstring& path, const std::string& name, const std::string& value) {
    // The attribute's name is added to the failure message.
    ASSERT_EQ(setxattr(vandel::to_os_bytes(path).c_str(), name.c_str(), value.data(), value.size(), 0), 0) << name;
}

// image is declared before fs, so it is set first and can be passed to fs. No extra mount options
// are given.
image_volume::image_volume(const sandbox& sb, const image_layout& layout, const std::wstring& name,
                           const std::wstring& mount)
    : image(sb.path(name + L".img")), fs(sb, image, sb.path(mount), layout.mib, layout.mkfs, layout.type) {}

void image_volume::settle() { settle_volume(fs.path()); }

uint64_t image_volume::left_outside_journal(const std::string& marker) {
    // Releasing unmounts and detaches, so everything the file system wrote is in the image before
    // the scan. After this, fs no longer counts as mounted.
    fs.release();
    return left_now(marker);
}

// The scan runs with no unmount, so only what has already reached the image file is counted.
uint64_t image_volume::left_now(const std::string& marker) { return marker_bytes_outside_journal(image, marker); }

}  // namespace oblivar::test
