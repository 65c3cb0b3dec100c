// Extended attributes wiped with their files: a files job (engine::start_job, scheme 1: one random
// pass, one rename) over small files in one folder, each carrying the two user attributes a browser
// sets on a download (user.xdg.origin.url and user.xdg.referrer.url, about 60 bytes each), beside
// the same job over the same files carrying none. Runs on an ext4 and on an xfs volume: the job
// overwrites the values and has each file system put them on the medium before it removes them,
// and this shows what that costs. Prints the seconds of each round, and for each file system the
// medians and the ratio with / without.
// Usage: bench_engine_attribute_values [files (2000)] [rounds (3)]
// As root: each volume is an image file in a folder this program creates in the temporary folder,
// attached to a loop device, made and mounted there; all of it is unmounted, detached and removed
// again at the end.
#include "bench/bench_common.h"
#include "bench/engine_job.h"
#include "vandel/files.h"
#include "vandel/os_text.h"
#include "vandel/random.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/xattr.h>
#include <vector>

namespace {

struct file_system {
    const char* type;
    int mib;
};
// mkfs.xfs makes no volume under 300 MiB.
constexpr file_system file_systems[] = {{"ext4", 256}, {"xfs", 300}};

bool set_attributes(const std::wstring& path) {
    static const std::string origin = "https://downloads.example.org/releases/2024/tool-1.4.2.tar.gz";
    static const std::string referrer = "https://www.example.org/projects/tool/download?from=release";
    const std::string p = vandel::to_os_bytes(path);
    return setxattr(p.c_str(), "user.xdg.origin.url", origin.data(), origin.size(), 0) == 0 &&
           setxattr(p.c_str(), "user.xdg.referrer.url", referrer.data(), referrer.size(), 0) == 0;
}

// Seconds of the job over a fresh folder of files at path, put on the medium first, each file
// carrying the attributes when marked; empty when a step failed (said on stderr).
std::optional<double> job_seconds(const std::wstring& path, int files, bool marked) {
    vandel::isaac_random g;
    if (!bench::make_small_files(path, 0, files, g, marked ? set_attributes : nullptr) ||
        !bench::run_command("sync -f " + bench::quoted(path))) {
        std::fprintf(stderr, "cannot make the files%s\n", marked ? " with their attributes" : "");
        return std::nullopt;
    }
    const std::optional<double> s = bench::time_of([&] { return bench::job_run(path, 1, 1); });
    if (!s) {
        std::fprintf(stderr, "the job failed\n");
    } else if (vandel::path_kind(path) != vandel::kind_missing) {
        std::fprintf(stderr, "the job left files behind\n");
        return std::nullopt;
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (files < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: bench_engine_attribute_values [files] [rounds]\n");
        return 2;
    }
    const std::wstring folder = bench::make_bench_folder();
    if (folder.empty()) return 1;
    int rc = 0;
    for (const file_system& fs : file_systems) {
        bench::own_volume volume(folder, fs.mib, fs.type);
        if (!volume.ready()) {
            std::fprintf(stderr, "cannot make a loop-mounted %s volume here (root needed)\n", fs.type);
            rc = 1;
            break;
        }
        const std::wstring files_folder = volume.mount + L"/downloads";
        std::vector<double> without, with;
        for (int r = 0; r < rounds && rc == 0; ++r) {
            const std::optional<double> a = job_seconds(files_folder, files, false);
            const std::optional<double> b = a ? job_seconds(files_folder, files, true) : std::nullopt;
            if (!b) {
                rc = 1;
                break;
            }
            without.push_back(*a);
            with.push_back(*b);
            std::printf("%s round %d: without attributes %.3f s, with %.3f s\n", fs.type, r + 1, *a, *b);
        }
        if (rc != 0) break;
        const double a = bench::median(without), b = bench::median(with);
        std::printf("%s, %d files of 4 KiB in one folder, files job (one random pass, one rename), median of %d:\n",
                    fs.type, files, rounds);
        std::printf("  without attributes:             %8.3f s\n", a);
        std::printf("  with two user attributes each:  %8.3f s\n", b);
        std::printf("  with / without:                 %8.2f\n", b / a);
    }
    vandel::remove_path(folder, true);
    return rc;
}
