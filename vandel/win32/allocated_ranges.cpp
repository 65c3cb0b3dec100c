// Win32 allocated ranges: FSCTL_QUERY_ALLOCATED_RANGES asked again past the last range told.
#include "vandel/win32/allocated_ranges.h"

#include <algorithm>

namespace vandel::win32 {

bool read_allocated_ranges(int64_t from, int64_t to, const range_answer& answer, std::vector<file_run>& out) {
    FILE_ALLOCATED_RANGE_BUFFER query{};
    std::vector<FILE_ALLOCATED_RANGE_BUFFER> ranges(range_batch);
    for (int64_t at = from; at < to;) {
        query.FileOffset.QuadPart = at;
        query.Length.QuadPart = to - at;
        DWORD count = 0;
        const DWORD told = answer(query, ranges.data(), range_batch, count);
        if (told != ERROR_SUCCESS && told != ERROR_MORE_DATA) return false;
        count = std::min(count, range_batch);
        for (DWORD i = 0; i < count; ++i)
            out.push_back({static_cast<uint64_t>(ranges[i].FileOffset.QuadPart),
                           static_cast<uint64_t>(ranges[i].Length.QuadPart)});
        if (told == ERROR_SUCCESS) return true;
        // More than the buffer held: the next answer begins where the last range ended, and an
        // answer that would not move on would be asked for forever.
        const int64_t next =
            count == 0 ? at : ranges[count - 1].FileOffset.QuadPart + ranges[count - 1].Length.QuadPart;
        if (next <= at) return false;
        at = next;
    }
    return true;
}

range_answer system_ranges(HANDLE h) {
    return [h](const FILE_ALLOCATED_RANGE_BUFFER& query, FILE_ALLOCATED_RANGE_BUFFER* out, DWORD capacity,
               DWORD& count) -> DWORD {
        DWORD returned = 0;
        FILE_ALLOCATED_RANGE_BUFFER asked = query;
        const bool all = DeviceIoControl(h, FSCTL_QUERY_ALLOCATED_RANGES, &asked, sizeof asked, out,
                                         capacity * sizeof *out, &returned, nullptr) != 0;
        count = returned / sizeof *out;
        return all ? ERROR_SUCCESS : GetLastError();
    };
}

}  // namespace vandel::win32
