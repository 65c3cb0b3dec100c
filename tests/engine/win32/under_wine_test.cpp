// Where the Windows build runs under Wine, nothing rests on Wine's word: a file wipe and a volume
// job still write, but tell that where the overwrite went can't be told, and are no success.
#include "engine/drives.h"
#include "tests/engine/job_runner.h"
#include "tests/support/image_targets.h"
#include "tests/support/sandbox.h"
#include "tests/support/wine.h"

#include <gtest/gtest.h>

namespace {

using namespace oblivar::test;

const std::wstring wine_told =
    L"Warning: This program runs under Wine, which gives every Linux file system a Windows name (NTFS) and hides what "
    L"it is and what lies below it: it cannot know whether an overwrite here reaches the old content of what was "
    L"wiped. On Linux, use the Linux build of this program.";

const std::wstring unconfirmed =
    L"WARNING: Everything chosen was overwritten, but whether its old content is gone can't be told here";

TEST(EngineUnderWine, WhatIsWrittenIsToldAsNotProvedAndIsNoSuccess) {
    sandbox sb;
    const wine_answer wine(true);
    write_bytes(sb.path(L"secret.txt"), std::string(5000, 's'));
    sb.require_inside(sb.path(L"secret.txt"));
    job_runner file;
    EXPECT_EQ(file.run({sb.path(L"secret.txt")}, job_of(olvex::job_files)), olvex::state_partly_done) << file.dump();
    EXPECT_TRUE(file.has_block({L"secret.txt ... WARN", wine_told})) << file.dump();
    EXPECT_FALSE(path_exists(sb.path(L"secret.txt")));
    // All of it was overwritten: what can't be told is only whether that reached the old content.
    EXPECT_TRUE(file.status.unconfirmed);
    EXPECT_TRUE(file.has(unconfirmed)) << file.dump();

    // Beside an item that failed, the job ends as one that left something.
    write_bytes(sb.path(L"other.txt"), std::string(5000, 'o'));
    sb.require_inside(sb.path(L"other.txt"));
    job_runner failed;
    EXPECT_EQ(failed.run({sb.path(L"other.txt"), sb.path(L"missing.txt")}, job_of(olvex::job_files)),
              olvex::state_partly_done)
        << failed.dump();
    EXPECT_FALSE(failed.status.unconfirmed);
    EXPECT_TRUE(failed.has(L"WARNING: Some tasks were not completely successful")) << failed.dump();
    EXPECT_FALSE(failed.has(unconfirmed)) << failed.dump();

    image_targets t{sb};
    const std::wstring root = t.folder(L"v");
    t.add_volume({root, t.image(L"v.img", 64 * 1024), L"DATA", olvex::kind_fixed, {}, false, L"", -1});
    job_runner volume;
    EXPECT_EQ(volume.run({root}, job_of(olvex::job_volumes)), olvex::state_partly_done) << volume.dump();
    EXPECT_TRUE(volume.has_block({L"Wiping Volume", L"", L"Warning: This program runs under Wine, which gives every "
                                  L"Linux file system a Windows name and hides what it is and what lies below it: it "
                                  L"cannot know whether an overwrite here reaches the old content of what was wiped. "
                                  L"On Linux, use the Linux build of this program.",
                                  L"Finished"}))
        << volume.dump();
    EXPECT_EQ(read_bytes(sb.path(L"v.img")), std::string(64 * 1024, '\0'));
    EXPECT_TRUE(volume.status.unconfirmed);
}

}  // namespace
