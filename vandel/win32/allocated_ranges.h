#pragma once
// Win32 side only: a sparse file's allocated ranges, which the system tells one buffer at a time.
#include "vandel/file_stream.h"
#include "vandel/win32/windows.h"

#include <winioctl.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace vandel::win32 {

// Answers as FSCTL_QUERY_ALLOCATED_RANGES does: fills out (room for capacity ranges) with the
// allocated ranges of query's range, in order, and sets count to how many it filled; returns
// ERROR_SUCCESS when those were all, ERROR_MORE_DATA when more follow that did not fit, and
// another error when it can't tell.
using range_answer = std::function<DWORD(const FILE_ALLOCATED_RANGE_BUFFER& query, FILE_ALLOCATED_RANGE_BUFFER* out,
                                         DWORD capacity, DWORD& count)>;

// The ranges asked for at once.
constexpr DWORD range_batch = 64;

// Appends the allocated ranges of [from, to) as answer tells them, asking again from the end of
// the last one told for as long as more follow. Returns false when an answer fails, or says more
// follow without telling one that ends past where it was asked from.
bool read_allocated_ranges(int64_t from, int64_t to, const range_answer& answer, std::vector<file_run>& out);

// The system's answer for the file h has open.
range_answer system_ranges(HANDLE h);

}  // namespace vandel::win32
