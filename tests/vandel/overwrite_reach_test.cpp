// Whether a file's content kept its places through an overwrite, or moved, from its places before
// and after.
#include "vandel/overwrite_reach.h"

#include <gtest/gtest.h>

namespace {

using places = std::vector<vandel::file_place>;

// Each row gives a file's runs before and after an overwrite and the two answers expected. A run
// is written as its offset in the file, its place on the volume and its length; an optional fourth
// value of false marks a place the system did not tell, and a run without it counts as told.
TEST(places_kept, every_old_byte_at_its_old_place) {
    // A byte with no place now was freed: not kept, but not moved either.
    struct row {
        // Streamed with every failed check so the row can be found.
        const char* what;
        places before, after;
        // kept holds when every byte that had a place before sits at that same place now.
        // not_moved holds when no such byte sits at a different place or at an untold one.
        bool kept, not_moved;
    };
    // In "runs split and merged", bytes 0–99 sit at 1000–1099 and 100–199 at 1100–1199 before.
    // After, bytes 0–49 sit at 1000 and 50–199 at 1050–1199. Each byte keeps its place, so both
    // answers hold.
    const row rows[] = {
        {"the same runs", {{0, 4096, 8192}}, {{0, 4096, 8192}}, true, true},
        {"an empty file", {}, {{0, 4096, 4096}}, true, true},
        {"runs split and merged", {{0, 1000, 100}, {100, 1100, 100}}, {{0, 1000, 50}, {50, 1050, 150}}, true, true},
        {"in another order", {{0, 1000, 100}, {100, 5000, 100}}, {{100, 5000, 100}, {0, 1000, 100}}, true, true},
        {"a hole filled by the write", {{0, 1000, 100}}, {{0, 1000, 100}, {100, 3000, 100}}, true, true},
        {"the whole run moved", {{0, 4096, 8192}}, {{0, 65536, 8192}}, false, false},
        {"its second half moved", {{0, 1000, 200}}, {{0, 1000, 100}, {100, 9000, 100}}, false, false},
        {"a run shifted by one byte", {{0, 1000, 100}}, {{0, 1001, 100}}, false, false},
        {"part of it has no place now", {{0, 1000, 200}}, {{0, 1000, 100}}, false, true},
        {"nothing has a place now", {{0, 1000, 200}}, {}, false, true},
        {"a run later in the file gone", {{0, 1000, 100}, {500, 2000, 100}}, {{0, 1000, 100}}, false, true},
        {"a run before the first one left", {{0, 1000, 100}}, {{50, 1050, 50}}, false, true},
        {"a hole punched in the middle", {{0, 1000, 300}}, {{0, 1000, 100}, {200, 1200, 100}}, false, true},
        {"moved beyond a hole", {{0, 1000, 300}}, {{0, 1000, 100}, {200, 7000, 100}}, false, false},
        {"moved after a run that is gone", {{0, 1000, 100}, {500, 2000, 100}}, {{500, 8000, 100}}, false, false},
        // A place the system won't give (delayed, inline) is no hole: it proves nothing.
        {"part of it at a place not told now", {{0, 1000, 200}}, {{0, 1000, 100}, {100, 0, 100, false}}, false, false},
        {"all of it at a place not told now", {{0, 1000, 200}}, {{0, 0, 200, false}}, false, false},
        {"a place not told before", {{0, 0, 200, false}}, {{0, 1000, 200}}, false, false},
        {"a place not told before nor after", {{0, 0, 200, false}}, {{0, 0, 200, false}}, false, false},
        {"a place not told before, the first place of the volume after", {{0, 0, 200, false}}, {{0, 0, 200}}, false,
         false},
        {"a place not told where nothing was", {{0, 1000, 100}}, {{0, 1000, 100}, {100, 0, 100, false}}, true, true},
    };
    // Both functions run on each row, so one row can fail either check alone. In "its second half
    // moved", byte 100 was at 1100 and is now at 9000, so both fail. In "a run before the first
    // one left", bytes 0–49 lose their place, so only not_moved holds.
    for (const row& r : rows) {
        EXPECT_EQ(vandel::places_kept(r.before, r.after), r.kept) << r.what;
        EXPECT_EQ(vandel::places_not_moved(r.before, r.after), r.not_moved) << r.what;
    }
}

}  // namespace
