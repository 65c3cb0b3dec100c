// Windows: no tools read a Linux file system's journal.
#include "tests/support/image_scan.h"

namespace oblivar::test {

std::vector<byte_range> journal_ranges(const std::wstring&) { return {}; }

}  // namespace oblivar::test
