// Small files wiped on a volume kept in a file: a files job (engine::start_job, scheme 1, no
// renames) over a tree of small files on an ext4 volume whose loop device's backing file lies on
// the temporary folder's file system. Whatever lies below that volume is looked at by the job, so
// this is what that look costs a job of many files. Prints the job's seconds of each round and
// their median.
// Usage: bench_engine_loop_volume [files (2000)] [rounds (1)] [folder]
// Without a folder (as root) it makes its own volume: a 256 MiB image file in a folder it creates
// in the temporary folder, attached to a loop device, made ext4 and mounted there; all of it is
// unmounted, detached and removed again at the end. With a folder (one on such a volume, made
// once for several runs), the files and the job go into a new folder inside it.
#include "bench/bench_common.h"
#include "bench/engine_job.h"
#include "vandel/files.h"
#include "vandel/os_text.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 1;
    if (files < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: bench_engine_loop_volume [files] [rounds] [folder]\n");
        return 2;
    }
    const std::wstring folder = bench::make_bench_folder();
    if (folder.empty()) return 1;
    int rc = 0;
    {
        std::unique_ptr<bench::own_volume> own;
        std::wstring on = argc > 3 ? vandel::from_os_bytes(argv[3]) : std::wstring();
        if (on.empty()) {
            own = std::make_unique<bench::own_volume>(folder, 256, "ext4");
            if (!own->ready()) {
                std::fprintf(stderr, "cannot make a loop-mounted volume here (root needed)\n");
                rc = 1;
            }
            on = own->mount;
        }
        const std::wstring tree = on + L"/tree-" + vandel::file_name_part(folder, true);
        std::vector<double> seconds;
        for (int r = 0; r < rounds && rc == 0; ++r) {
            if (!bench::make_tree(tree, files)) {
                std::fprintf(stderr, "cannot create the tree\n");
                rc = 1;
                break;
            }
            const std::optional<double> s = bench::time_of([&] { return bench::job_run(tree, 1, 0); });
            if (!s) {
                std::fprintf(stderr, "the job failed\n");
                rc = 1;
                break;
            }
            seconds.push_back(*s);
            std::printf("round %d: %.3f s\n", r + 1, seconds.back());
            if (vandel::path_kind(tree) != vandel::kind_missing) {
                std::fprintf(stderr, "the job left the tree behind\n");
                vandel::remove_path(tree, true);
                rc = 1;
            }
        }
        if (!seconds.empty())
            std::printf("%d files of 4 KiB on a loop-mounted ext4 volume, files job, median of %zu: %.3f s\n", files,
                        seconds.size(), bench::median(seconds));
    }
    vandel::remove_path(folder, true);
    return rc;
}
