/*
 * Counts how many bytes of a file are copies of a marker text, and reads the largest byte count a
 * size text from the log may stand for. The file is read in 1 MiB chunks. The last marker.size() -
 * 1 bytes of each chunk are carried into the next, so a copy that straddles a chunk boundary is
 * still found. Copies that begin inside a skip range are left out of the count, and journal_ranges
 * supplies such ranges for a file system's image.
 */
#include "tests/support/image_scan.h"

#include "vandel/os_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace oblivar::test {

uint64_t marker_bytes(const std::wstring& file, const std::string& marker) { return marker_bytes(file, marker, {}); }

uint64_t marker_bytes_outside_journal(const std::wstring& image, const std::string& marker) {
    const std::vector<byte_range> journal = journal_ranges(image);
    // The check is non-fatal: with no journal found, the scan still runs and counts every copy in
    // the image.
    EXPECT_FALSE(journal.empty());
    return marker_bytes(image, marker, journal);
}

uint64_t marker_bytes(const std::wstring& file, const std::string& marker, const std::vector<byte_range>& skip) {
    std::ifstream in(vandel::to_os_bytes(file), std::ios::binary);
    std::string chunk(1 << 20, '\0'), carry;
    uint64_t found = 0;
    uint64_t offset = 0;  // of the text's first byte in the file
    auto skipped = [&](uint64_t at) {
        for (const byte_range& r : skip)
            if (at >= r.begin && at < r.end) return true;
        return false;
    };
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        std::string text = carry + chunk.substr(0, static_cast<size_t>(in.gcount()));
        // The search restarts after each whole copy, so copies never overlap: in "aaaa" the marker
        // "aa" is found twice, giving 4 bytes.
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + marker.size()))
            if (!skipped(offset + at)) found += marker.size();
        // The carry is one byte shorter than the marker, so it can never hold a whole copy, and no
        // copy is counted twice.
        carry = text.size() >= marker.size() ? text.substr(text.size() - marker.size() + 1) : text;
        // This is the file position of the carry's first byte. With an 8-byte marker, the first
        // 1,048,576-byte chunk leaves a 7-byte carry and an offset of 1,048,569.
        offset += text.size() - carry.size();
    }
    return found;
}

uint64_t size_ceiling(const std::wstring& text) {
    static const std::vector<std::wstring> units = {L" bytes", L" KB", L" MB", L" GB"};
    const std::string number = vandel::to_os_bytes(text.substr(0, text.find(L' ')));
    for (size_t u = 0; u < units.size(); ++u) {
        // The unit must follow the number directly. "812 bytes" matches u = 0, and a text with no
        // listed unit falls through and returns 0.
        if (text.compare(number.size(), units[u].size(), units[u]) != 0) continue;
        const double unit = static_cast<double>(uint64_t{1} << (10 * u));
        // For KB, MB and GB, 0.1 of the unit is added on top of the shown figure. For example,
        // "16.5 MB" gives (16.5 + 0.1) × 1,048,576, which truncates to 17,406,361. Byte counts are
        // returned exactly.
        return static_cast<uint64_t>((std::atof(number.c_str()) + (u == 0 ? 0.0 : 0.1)) * unit);
    }
    return 0;
}

}  // namespace oblivar::test
