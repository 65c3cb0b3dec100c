// A sparse file's allocated ranges are asked for a buffer at a time: a file of more ranges than
// one buffer holds is read to its end. The system's answer is stood in for, since Wine tells no
// file's ranges (it takes the sparse mark, then neither shows it nor answers the query).
#include "vandel/win32/allocated_ranges.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using vandel::file_run;

// Answers as the system does for a file with the given ranges (in order, apart): those that
// reach into the range asked for, whole, as many as fit.
vandel::win32::range_answer answer_of(const std::vector<file_run>& ranges, int* asked = nullptr) {
    return [ranges, asked](const FILE_ALLOCATED_RANGE_BUFFER& query, FILE_ALLOCATED_RANGE_BUFFER* out, DWORD capacity,
                           DWORD& count) -> DWORD {
        if (asked) ++*asked;
        const uint64_t begin = static_cast<uint64_t>(query.FileOffset.QuadPart);
        const uint64_t end = begin + static_cast<uint64_t>(query.Length.QuadPart);
        count = 0;
        for (const file_run& r : ranges) {
            if (r.offset + r.length <= begin || r.offset >= end) continue;
            if (count == capacity) return ERROR_MORE_DATA;
            out[count].FileOffset.QuadPart = static_cast<LONGLONG>(r.offset);
            out[count].Length.QuadPart = static_cast<LONGLONG>(r.length);
            ++count;
        }
        return ERROR_SUCCESS;
    };
}

// count ranges of 4 KiB, 12 KiB apart.
std::vector<file_run> spaced_ranges(int count) {
    std::vector<file_run> ranges;
    for (int i = 0; i < count; ++i) ranges.push_back({static_cast<uint64_t>(i) * 16384, 4096});
    return ranges;
}

bool same(const std::vector<file_run>& a, const std::vector<file_run>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const file_run& x, const file_run& y) {
        return x.offset == y.offset && x.length == y.length;
    });
}

TEST(allocated_ranges, are_read_to_the_end_however_many_buffers_they_take) {
    const struct {
        int ranges;
        int answers;
    } rows[] = {{0, 1}, {1, 1}, {64, 1}, {65, 2}, {300, 5}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.ranges);
        const std::vector<file_run> ranges = spaced_ranges(r.ranges);
        const int64_t end = static_cast<int64_t>(r.ranges + 1) * 16384;
        int asked = 0;
        std::vector<file_run> out;
        ASSERT_TRUE(vandel::win32::read_allocated_ranges(0, end, answer_of(ranges, &asked), out));
        EXPECT_TRUE(same(out, ranges));
        EXPECT_EQ(asked, r.answers);
    }
}

TEST(allocated_ranges, an_answer_that_fails_or_does_not_move_on_fails_the_reading) {
    using answer = vandel::win32::range_answer;
    const answer refused = [](const FILE_ALLOCATED_RANGE_BUFFER&, FILE_ALLOCATED_RANGE_BUFFER*, DWORD, DWORD& count) {
        count = 0;
        return static_cast<DWORD>(ERROR_NOT_SUPPORTED);
    };
    // More to come, but nothing told: asked again, it would say the same forever.
    const answer empty = [](const FILE_ALLOCATED_RANGE_BUFFER&, FILE_ALLOCATED_RANGE_BUFFER*, DWORD, DWORD& count) {
        count = 0;
        return static_cast<DWORD>(ERROR_MORE_DATA);
    };
    // More to come, but the range told ends before the question began.
    const answer behind = [](const FILE_ALLOCATED_RANGE_BUFFER& query, FILE_ALLOCATED_RANGE_BUFFER* out, DWORD,
                             DWORD& count) {
        out[0].FileOffset.QuadPart = 0;
        out[0].Length.QuadPart = query.FileOffset.QuadPart / 2;
        count = 1;
        return static_cast<DWORD>(ERROR_MORE_DATA);
    };
    for (const answer& a : {refused, empty, behind}) {
        std::vector<file_run> out;
        EXPECT_FALSE(vandel::win32::read_allocated_ranges(8192, 1 << 20, a, out));
    }
}

}  // namespace
