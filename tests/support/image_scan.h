#pragma once
// Reading what a wipe left: the raw bytes of a file system's image scanned for the text a test
// meant to destroy, and the sizes the job's log gives.
#include <cstdint>
#include <string>

namespace oblivar::test {

// Returns the bytes of marker text in the file, counting whole copies of the marker.
uint64_t marker_bytes(const std::wstring& file, const std::string& marker);

// Returns the largest byte count a size text of the log ("16.5 MB", "812 bytes") may stand for;
// 0 for a text that is no size.
uint64_t size_ceiling(const std::wstring& text);

}  // namespace oblivar::test
