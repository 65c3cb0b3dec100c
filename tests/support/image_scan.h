#pragma once
// Reading what a wipe left: the raw bytes of a file system's image scanned for the text a test
// meant to destroy, and the sizes the job's log gives.
#include <cstdint>
#include <string>
#include <vector>

namespace oblivar::test {

// Returns the bytes of marker text in the file, counting whole copies of the marker.
uint64_t marker_bytes(const std::wstring& file, const std::string& marker);

// Bytes [begin, end) of a file.
struct byte_range {
    uint64_t begin = 0;
    uint64_t end = 0;
};

// As marker_bytes, counting only the copies that begin outside every range of skip.
uint64_t marker_bytes(const std::wstring& file, const std::string& marker, const std::vector<byte_range>& skip);

// Returns where the journal of the file system in the image lies (Linux): ext4's journal inode's
// blocks (as debugfs lists them), xfs's internal log (from xfs_db). Empty when the image holds
// neither, or the tools can't read it.
std::vector<byte_range> journal_ranges(const std::wstring& image);

// As marker_bytes, counting only the copies outside the journal of the file system in the image
// (journal_ranges); fails the test where no journal is found there.
uint64_t marker_bytes_outside_journal(const std::wstring& image, const std::string& marker);

// Returns the largest byte count a size text of the log ("16.5 MB", "812 bytes") may stand for;
// 0 for a text that is no size.
uint64_t size_ceiling(const std::wstring& text);

}  // namespace oblivar::test
