// A sparse file wiped in the time of what it holds: a files job (engine::start_job, scheme 1: one
// random pass, no renames) over a file of 100 GB that holds 100 MB (a run of 1 MiB at the start of
// each GB), beside the same job over a plain file of 100 MB. Both lie on an ext4 volume of 1 GiB
// kept in a file through a loop device, so that a wipe that wrote the holes would fill that volume
// and fail, never fill the machine's disk. Prints the seconds of each round and the medians.
// Usage: bench_engine_sparse_file [rounds (3)]
// As root: the volume is made in a folder this program creates in the temporary folder, and
// unmounted, detached and removed again at the end.
#include "bench/bench_common.h"
#include "bench/engine_job.h"
#include "vandel/file_stream.h"
#include "vandel/files.h"
#include "vandel/random.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using bench::job_run;
using bench::quoted;
using bench::run_command;

constexpr int64_t mib = 1 << 20;
constexpr int64_t gb = 1000 * 1000 * 1000;
constexpr int runs = 100;

// Makes a file of length bytes at path, holes but for a run of 1 MiB of random bytes at each
// offset, and puts it on the medium.
bool make_file(const std::wstring& path, const std::vector<int64_t>& offsets, int64_t length) {
    if (!run_command("truncate -s " + std::to_string(length) + " " + quoted(path))) return false;
    vandel::file_stream f(path, vandel::open_read_write);
    if (!f.is_open()) return false;
    vandel::isaac_random g;
    std::vector<uint8_t> run(static_cast<size_t>(mib));
    for (int64_t at : offsets) {
        g.fill(run.data(), run.size());
        if (!f.seek(at, vandel::seekable_stream::from_start) || f.write(run.data(), mib) != mib) return false;
    }
    return f.flush();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: bench_engine_sparse_file [rounds]\n");
        return 2;
    }
    const std::wstring folder = bench::make_bench_folder();
    if (folder.empty()) return 1;
    int rc = 0;
    {
        bench::own_volume volume(folder, 1024, "ext4");
        if (!volume.ready()) {
            std::fprintf(stderr, "cannot make a loop-mounted volume here (root needed)\n");
            vandel::remove_path(folder, true);
            return 1;
        }
        std::vector<int64_t> sparse_runs, plain_runs;
        for (int i = 0; i < runs; ++i) {
            sparse_runs.push_back(i * gb);
            plain_runs.push_back(i * mib);
        }
        const std::wstring sparse = volume.mount + L"/disk.img", plain = volume.mount + L"/plain.bin";
        std::vector<double> sparse_s, plain_s;
        for (int r = 0; r < rounds && rc == 0; ++r) {
            if (!make_file(sparse, sparse_runs, 100 * gb) || !make_file(plain, plain_runs, runs * mib)) {
                std::fprintf(stderr, "cannot make the files\n");
                rc = 1;
                break;
            }
            const std::optional<double> sparse_t = bench::time_of([&] { return job_run(sparse, 1, 0); });
            const std::optional<double> plain_t = bench::time_of([&] { return job_run(plain, 1, 0); });
            if (!sparse_t || !plain_t) {
                std::fprintf(stderr, "a job failed\n");
                rc = 1;
                break;
            }
            sparse_s.push_back(*sparse_t);
            plain_s.push_back(*plain_t);
            std::printf("round %d: 100 GB holding 100 MB %.3f s, plain 100 MB %.3f s\n", r + 1, sparse_s.back(),
                        plain_s.back());
        }
        if (!sparse_s.empty())
            std::printf("files job, one random pass, median of %zu: 100 GB sparse file holding 100 MB %.3f s, "
                        "plain file of 100 MB %.3f s (%.2fx)\n",
                        sparse_s.size(), bench::median(sparse_s), bench::median(plain_s),
                        bench::median(sparse_s) / bench::median(plain_s));
    }
    vandel::remove_path(folder, true);
    return rc;
}
