// What a file gained while its passes ran, found from what they wrote and skipped: only that is
// written over again, round after round, and the size a job tells is the most one pass covered.
#include "engine/run_ledger.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using runs = std::vector<vandel::file_run>;

std::string text(const runs& r) {
    std::ostringstream out;
    for (const vandel::file_run& run : r) out << run.offset << "+" << run.length << " ";
    return out.str();
}

TEST(run_ledger, what_a_file_gained_is_what_no_pass_wrote_or_skipped) {
    const struct row {
        const char* name;
        runs wrote;
        runs skipped;
        uint64_t length;      // the file's length now
        bool told;            // whether its runs now can be told
        runs now;             // its runs now, as a pass rounds them (to 4096)
        bool whole;           // covered whole from its start to its end
        runs expected;
    } rows[] = {
        {"nothing new", {{0, 8192}}, {}, 8192, true, {{0, 8192}}, true, {}},
        {"appended", {{0, 8192}}, {}, 10000, true, {{0, 12288}}, false, {{8192, 4096}}},
        {"written into a hole", {{0, 4096}, {16384, 4096}}, {}, 20480, true,
         {{0, 4096}, {8192, 4096}, {16384, 4096}}, false, {{8192, 4096}}},
        {"a bad region skipped is no gain", {{0, 4096}, {8192, 4096}}, {{4096, 4096}}, 12288, true,
         {{0, 12288}}, true, {}},
        {"a hole that stayed one is no gain", {{0, 4096}, {8192, 4096}}, {}, 12288, true,
         {{0, 4096}, {8192, 4096}}, false, {}},
        {"only the rounding of its last block is uncovered", {{0, 8192}}, {}, 8192, true, {{0, 12288}}, true, {}},
        {"runs no longer told: what lies past all covered", {{0, 4096}, {16384, 4096}}, {}, 30000, false, {},
         false, {{20480, 12288}}},
        {"runs no longer told, nothing past", {{0, 8192}}, {}, 8000, false, {}, true, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        olvex::run_ledger ledger;
        ledger.begin({{0, 1 << 20}}, 1 << 20, 1);
        for (const vandel::file_run& w : r.wrote) ledger.wrote(w.offset, w.length);
        for (const vandel::file_run& s : r.skipped) ledger.skipped(s.offset, s.length);
        EXPECT_EQ(text(ledger.gained(r.length, r.told ? &r.now : nullptr, 4096)), text(r.expected));
        EXPECT_EQ(ledger.covers_whole(r.length), r.whole);
    }
}

TEST(run_ledger, a_cut_starts_the_size_again_and_the_size_told_is_the_most_one_pass_covered) {
    olvex::run_ledger ledger;
    ledger.begin({{0, 8192}}, 8192, 3);
    ledger.wrote(0, 8192);
    ledger.add_round({{8192, 4096}}, 12288, 3);
    EXPECT_EQ(ledger.size(), 12288u);
    EXPECT_EQ(ledger.total(), 3u * 12288);
    ledger.cut();
    // What is written after the cut lands at the start again, and is looked for there.
    EXPECT_TRUE(ledger.written().empty());
    EXPECT_EQ(ledger.gained(4096, nullptr, 4096).size(), 1u);
    ledger.add_round({{0, 4096}}, 4096, 3);
    EXPECT_EQ(ledger.size(), 4096u);
    EXPECT_EQ(ledger.total(), 3u * 16384);
    ledger.settle_size();
    EXPECT_EQ(ledger.size(), 12288u);
}

}  // namespace
