#pragma once
// Linux only: a folder shown again elsewhere inside the sandbox, through a FUSE file system that
// passes everything through (bindfs). Undone when the scope ends; where it can't be made,
// mounted() is false and the test skips.
#include "tests/support/sandbox.h"

#include <string>

namespace oblivar::test {

class scoped_fuse_mirror {
public:
    // Shows the folder source at folder (made when missing); options are bindfs's own
    // ("--xattr-ro").
    scoped_fuse_mirror(const sandbox& sb, const std::wstring& source, const std::wstring& folder,
                       const std::string& options = "");
    ~scoped_fuse_mirror();
    scoped_fuse_mirror(const scoped_fuse_mirror&) = delete;
    scoped_fuse_mirror& operator=(const scoped_fuse_mirror&) = delete;

    bool mounted() const { return mounted_; }

private:
    std::wstring path_;
    bool mounted_ = false;
};

}  // namespace oblivar::test
