// Linux: the journal's place as debugfs and xfs_db read it from the image.
#include "tests/support/image_scan.h"
#include "tests/support/posix/volume_tools.h"

#include <cstdio>
#include <regex>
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

uint64_t field(const std::string& text, const std::string& name) {
    std::smatch m;
    const std::regex pattern(name + " = (\\d+)");
    return std::regex_search(text, m, pattern) ? std::stoull(m[1]) : 0;
}

}  // namespace

std::vector<byte_range> journal_ranges(const std::wstring& image) {
    std::vector<byte_range> ranges;
    const std::string path = shell_quoted(image);
    const std::string ext = output_of("dumpe2fs -h " + path);
    if (!ext.empty()) {
        std::smatch m;
        const std::regex size("Block size: +(\\d+)");
        if (!std::regex_search(ext, m, size)) return ranges;
        const uint64_t block = std::stoull(m[1]);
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
    const uint64_t start = field(sb, "logstart"), blocks = field(sb, "logblocks"), block = field(sb, "blocksize");
    if (start == 0 || blocks == 0) return ranges;
    // logstart is a block number of the file system's own form (its group in the high bits).
    std::smatch m;
    const std::string daddr = output_of("xfs_db -r -c 'convert fsb " + std::to_string(start) + " daddr' " + path);
    const std::regex sector("\\((\\d+)\\)");
    if (!std::regex_search(daddr, m, sector)) return ranges;
    const uint64_t begin = std::stoull(m[1]) * 512;
    ranges.push_back({begin, begin + blocks * block});
    return ranges;
}

}  // namespace oblivar::test
