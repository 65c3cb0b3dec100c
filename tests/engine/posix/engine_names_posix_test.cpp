// Linux only: one name of a file given through two paths, a folder bound at a second place.
#include "engine/engine.h"
#include "tests/engine/job_runner.h"
#include "tests/support/mount.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

namespace {

using namespace oblivar::test;

// The name given twice is taken once, with the note that says so; the file's other name, given
// through the second place too, is in the job, so its content is written once and the job ends clean.
TEST(EngineNamesPosix, ANameGivenThroughTwoPathsIsTakenOnce) {
    sandbox sb;
    make_dirs(sb.path(L"t"));
    make_dirs(sb.path(L"u"));
    write_bytes(sb.path(L"t/a"), pattern_bytes(5000, "bound"));
    ASSERT_TRUE(make_hard_link(sb.path(L"t/b"), sb.path(L"t/a")));
    scoped_bind bind(sb, sb.path(L"t"), sb.path(L"u"));
    if (!bind.bound()) GTEST_SKIP() << "a folder can't be bound here";
    sb.require_inside(sb.path(L"t"));
    job_runner job;
    EXPECT_EQ(job.run({sb.path(L"t/a"), sb.path(L"u/a"), sb.path(L"u/b")}, job_of(olvex::job_files)),
              olvex::state_done)
        << job.dump();
    EXPECT_TRUE(job.has(L"Note. Paths given twice or inside another given folder are taken once (1 dropped)"))
        << job.dump();
    EXPECT_TRUE(list_tree(sb.path(L"t")).empty());
    EXPECT_EQ(job.status.done_count, 2);
    EXPECT_EQ(job.status.failed_count, 0);
    EXPECT_EQ(job.status.done_bytes, 8192);
    EXPECT_FALSE(job.mentions(L"Warning")) << job.dump();
}

}  // namespace
