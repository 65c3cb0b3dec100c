// olvex against a tree that changes under it: what the analysis found is all it ever writes,
// renames or removes. Names that are no text, shown escaped; what can't be removed, named.
#include "tests/e2e/e2e.h"
#include "tests/support/mount.h"
#include "vandel/files.h"
#include "vandel/os_text.h"

namespace oblivar::test {
namespace {

using tree_walk_test = e2e_test;

// While olvex waits at its prompt, a folder and a file of the tree are swapped for links to
// targets outside it.
TEST_F(tree_walk_test, LinksSwappedInAtThePromptLeadNowhere) {
    make_file(L"outside/dir/shadow", 3000);
    make_file(L"outside/file", 3000);
    make_file(L"tree/zzz/shadow", 5000);
    make_file(L"tree/f", 5000);
    make_file(L"tree/plain", 5000);
    const std::string outside = pattern_bytes(3000, "OBLIVAR-MARKER-");
    const program_result run = olvex_at_prompt(
        {L"--wipe=file", L"--scheme=dod", sb.path(L"tree")},
        [&] {
            sb.require_inside(sb.path(L"tree/zzz"));
            ASSERT_TRUE(vandel::move_file(sb.path(L"tree/zzz"), sb.path(L"tree/zzz.old"), false));
            ASSERT_TRUE(make_link(sb.path(L"tree/zzz"), sb.path(L"outside/dir"), true));
            ASSERT_TRUE(vandel::move_file(sb.path(L"tree/f"), sb.path(L"tree/f.old"), false));
            ASSERT_TRUE(make_link(sb.path(L"tree/f"), sb.path(L"outside/file"), false));
        },
        "y\n");
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_EQ(read_bytes(sb.path(L"outside/dir/shadow")), outside);
    EXPECT_EQ(read_bytes(sb.path(L"outside/file")), outside);
    EXPECT_EQ(read_bytes(sb.path(L"tree/zzz.old/shadow")), pattern_bytes(5000, "OBLIVAR-MARKER-"));
    EXPECT_FALSE(path_exists(sb.path(L"tree/plain")));
    EXPECT_TRUE(holds(run.output, L"shadow ... FAIL")) << run.output;
    EXPECT_TRUE(holds(run.output, L"\nf ... FAIL")) << run.output;
    EXPECT_TRUE(holds(run.output, L"WARNING: Some tasks were not completely successful")) << run.output;
}

TEST_F(tree_walk_test, NamesThatAreNoTextAreWipedAndShownEscaped) {
    const std::wstring forged = L"n\nFINISHED: All Done OK";
    const std::wstring bad = vandel::from_os_bytes("b\xFF");
    make_dirs(sb.path(L"t"));
    write_bytes(sb.path(L"t/") + forged, "x");
    write_bytes(sb.path(L"t/") + bad, "y");
    const program_result run = olvex({L"--wipe=file", L"--skip-confirm", L"--verbose", sb.path(L"t")});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_FALSE(path_exists(sb.path(L"t")));
    EXPECT_TRUE(holds(run.output, sb.path(L"t/n\\x0AFINISHED: All Done OK ... OK"))) << run.output;
    EXPECT_TRUE(holds(run.output, sb.path(L"t/b\\xFF ... OK"))) << run.output;
    EXPECT_EQ(count_of(run.output, L"FINISHED: All Done OK\n"), 1u) << run.output;
}

// A mount point can't lose its name while mounted: it, and each folder that therefore stays,
// are named where the removal fails, although the quiet log lists only the given folder.
TEST_F(tree_walk_test, WhatCantBeRemovedIsNamed) {
    make_file(L"tree/a/f", 5000);
    scoped_tmpfs fs(sb, sb.path(L"tree/a/mnt"), 256);
    if (!fs.mounted()) GTEST_SKIP() << "a tmpfs can't be mounted here";
    sb.require_inside(sb.path(L"tree"));
    const program_result run = olvex({L"--wipe=file", L"--skip-confirm", sb.path(L"tree")});
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_FALSE(path_exists(sb.path(L"tree/a/f")));
    EXPECT_TRUE(holds(run.output,
                      L"REMOVING PATHS...\n" + sb.path(L"tree/a/mnt/") +
                          L" ... FAIL\nERROR: Busy error\nNote. Another file system is mounted on it.\n"))
        << run.output;
    const std::wstring kept = L" ... FAIL\nERROR: Directory not empty\nNote. It holds an entry that was kept, as that "
                              L"entry's line says.\n";
    EXPECT_TRUE(holds(run.output, sb.path(L"tree/a/") + kept)) << run.output;
    EXPECT_TRUE(holds(run.output, sb.path(L"tree/") + kept)) << run.output;
}

}  // namespace
}  // namespace oblivar::test
