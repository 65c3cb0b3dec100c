// Linux: the journal's place as debugfs and xfs_db read it from the image.
#include "tests/support/image_scan.h"
#include "tests/support/posix/volume_tools.h"

#include <cctype>
#include <cstdio>
#include <sstream>

namespace oblivar::test {

namespace {

// The command's standard output; empty when it failed.
std::string output_of(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    return pclose(pipe) == 0 ? out : std::string();
}

// The number that follows the first "label" in text, blanks between them skipped; 0 where there
// is none.
uint64_t number_after(const std::string& text, const std::string& label) {
    size_t at = text.find(label);
    if (at == std::string::npos) return 0;
    at += label.size();
    while (at < text.size() && text[at] == ' ') ++at;
    uint64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
        value = value * 10 + static_cast<uint64_t>(text[at] - '0');
    return value;
}

}  // namespace

std::vector<byte_range> journal_ranges(const std::wstring& image) {
    std::vector<byte_range> ranges;
    const std::string path = shell_quoted(image);
    const std::string ext = output_of("dumpe2fs -h " + path);
    if (!ext.empty()) {
        const uint64_t block = number_after(ext, "Block size:");
        if (block == 0) return ranges;
        std::istringstream blocks(output_of("debugfs -R 'blocks <8>' " + path));
        for (uint64_t b; blocks >> b;) {
            if (!ranges.empty() && ranges.back().end == b * block)
                ranges.back().end += block;
            else
                ranges.push_back({b * block, (b + 1) * block});
        }
        return ranges;
    }
    const std::string sb = output_of("xfs_db -r -c 'sb 0' -c 'p logstart logblocks blocksize' " + path);
    const uint64_t start = number_after(sb, "logstart ="), blocks = number_after(sb, "logblocks ="),
                   block = number_after(sb, "blocksize =");
    if (start == 0 || blocks == 0) return ranges;
    // logstart is a block number of the file system's own form (its group in the high bits).
    // xfs_db answers "0x<hex> (<decimal>)".
    const std::string daddr = output_of("xfs_db -r -c 'convert fsb " + std::to_string(start) + " daddr' " + path);
    const uint64_t begin = number_after(daddr, "(") * 512;
    if (begin == 0) return ranges;
    ranges.push_back({begin, begin + blocks * block});
    return ranges;
}

}  // namespace oblivar::test
