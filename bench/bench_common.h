#pragma once
// What the side-by-side benchmark programs share: timing a run, the median of the rounds, and a
// folder of their own under the temporary folder.
#include "vandel/files.h"
#include "vandel/folders.h"
#include "vandel/random.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// Seconds the run took; empty when it failed.
inline std::optional<double> time_of(const std::function<bool()>& run) {
    const auto start = std::chrono::steady_clock::now();
    if (!run()) return std::nullopt;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds the run took; a failed run ends the program, since its figure would mean nothing. A
// program holding a volume of its own takes time_of instead, so that it releases the volume first.
inline double seconds_of(const std::function<bool()>& run) {
    const std::optional<double> s = time_of(run);
    if (!s) {
        std::fprintf(stderr, "a run failed\n");
        std::exit(1);
    }
    return *s;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Creates a new folder "oblivar-bench-xxxxxxxx" in the temporary folder; empty when it can't.
inline std::wstring make_bench_folder() {
    std::wstring temp;
    if (!vandel::known_folder(vandel::folder_temp, temp)) return std::wstring();
    vandel::lcg_random names;
    std::wstring folder = temp + L"oblivar-bench-";
    for (int i = 0; i < 8; ++i) folder.push_back(static_cast<wchar_t>(L'a' + names.next31() % 26));
    if (!vandel::create_directory(folder)) {
        std::fprintf(stderr, "cannot create the bench folder\n");
        return std::wstring();
    }
    return folder;
}

}  // namespace bench
