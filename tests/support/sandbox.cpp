/*
 * Builds paths under the sandbox's root, aborts the process when a destructive call aims outside
 * it, and makes or counts known bytes for test contents.
 */
#include "tests/support/sandbox.h"
#include "vandel/os_text.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace oblivar::test {

std::wstring sandbox::path(const std::wstring& rel) const {
    std::wstring p = root_;
    p += native_separator();
    for (wchar_t c : rel) p += (c == L'/') ? native_separator() : c;
    return p;
}

void sandbox::require_inside(const std::wstring& p) const {
    if (contains(p)) return;
    std::fprintf(stderr, "FATAL: a test aimed a destructive call outside its sandbox\n");
    std::abort();
}

std::string pattern_bytes(size_t size, const std::string& pattern) {
    std::string out;
    out.reserve(size);
    while (out.size() < size) out += pattern.substr(0, size - out.size());
    return out;
}

uint64_t marker_bytes(const std::wstring& file, const std::string& marker) {
    std::ifstream in(vandel::to_os_bytes(file), std::ios::binary);
    // Reads 1 MiB at a time, and carry keeps the last marker.size() - 1 bytes of each text, so a
    // marker split between two reads is still found; found adds the bytes of each non-overlapping
    // match.
    std::string chunk(1 << 20, '\0'), carry;
    uint64_t found = 0;
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        std::string text = carry + chunk.substr(0, static_cast<size_t>(in.gcount()));
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + marker.size()))
            found += marker.size();
        carry = text.size() >= marker.size() ? text.substr(text.size() - marker.size() + 1) : text;
    }
    return found;
}

}  // namespace oblivar::test
