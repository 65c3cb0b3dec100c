// A file's content with other names (hard links): written once when every name is in the job,
// left whole for a name outside it, which the job tells; what is true when the file is reached
// decides. File jobs and recycle bins alike, through the engine's front-end interface.
#include "engine/drives.h"
#include "engine/engine.h"
#include "tests/engine/job_runner.h"
#include "tests/support/env.h"
#include "tests/support/image_targets.h"
#include "tests/support/sandbox.h"
#include "vandel/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using namespace oblivar::test;

const std::wstring analysed_shared =
    L"Warning: File has other names (hard links) outside the job, which hold its content: its content will not be "
    L"overwritten, only this name will be removed.";
const std::wstring left_whole =
    L"Warning: Its content was not overwritten: the file has other names (hard links) outside the job, which still "
    L"hold it. Only this name was removed.";

// What a name outside the job must keep: its bytes, attributes and last-write time.
struct kept_file {
    explicit kept_file(std::wstring p) : path(std::move(p)), bytes(read_bytes(path)) {
        vandel::file_info(path, info);
    }
    bool same() const {
        struct vandel::file_info now;
        return vandel::file_info(path, now) == vandel::kind_file && read_bytes(path) == bytes &&
               now.attributes == info.attributes && now.write_time == info.write_time && now.id == info.id;
    }
    std::wstring path;
    std::string bytes;
    struct vandel::file_info info;
};

size_t warnings(const job_runner& job) {
    return static_cast<size_t>(std::count_if(job.log.begin(), job.log.end(),
                                             [](const std::wstring& l) { return l.rfind(L"Warning: ", 0) == 0; }));
}

class EngineLinks : public sandbox_test {
protected:
    void SetUp() override {
        make_dirs(sb.path(L"t"));
        make_dirs(sb.path(L"keep"));
        write_bytes(sb.path(L"t/probe"), "p");
        if (!make_hard_link(sb.path(L"keep/probe"), sb.path(L"t/probe"))) GTEST_SKIP() << "no hard links here";
        remove_tree(sb.path(L"keep/probe"));
        remove_tree(sb.path(L"t/probe"));
        sb.require_inside(sb.path(L"t"));
    }
};

TEST_F(EngineLinks, ContentWithANameOutsideTheJobIsLeftWholeAndTold) {
    write_bytes(sb.path(L"t/a.txt"), pattern_bytes(5000, "shared"));
    write_bytes(sb.path(L"t/plain.txt"), "plain");
    ASSERT_TRUE(make_hard_link(sb.path(L"keep/b.txt"), sb.path(L"t/a.txt")));
    set_write_time(sb.path(L"t/a.txt"), 1000000000);
    // Read-only: the attribute the wipe of a file clears is the other name's too.
    ASSERT_TRUE(vandel::set_file_attributes(sb.path(L"t/a.txt"), vandel::attr_read_only));
    const kept_file other(sb.path(L"keep/b.txt"));
    ASSERT_NE(other.info.attributes & vandel::attr_read_only, 0u);

    // Simulated, it tells the same and changes nothing.
    olvex::job_options o = job_of(olvex::job_files);
    o.simulate = 1;
    job_runner simulated;
    EXPECT_EQ(simulated.run({sb.path(L"t")}, o), olvex::state_partly_done) << simulated.dump();
    EXPECT_TRUE(simulated.has_block({L"a.txt ... WARN", left_whole, L""})) << simulated.dump();
    EXPECT_TRUE(path_exists(sb.path(L"t/a.txt")));
    EXPECT_TRUE(other.same());

    job_runner job;
    EXPECT_EQ(job.run({sb.path(L"t")}, job_of(olvex::job_files)), olvex::state_partly_done) << job.dump();
    EXPECT_FALSE(path_exists(sb.path(L"t")));
    EXPECT_TRUE(other.same());
    EXPECT_TRUE(job.has_block({analysed_shared, L"Path: " + sb.path(L"t/a.txt"), L""})) << job.dump();
    EXPECT_TRUE(job.has(L"Warning: Not all items can be fully wiped"));
    EXPECT_TRUE(job.has_block({L"a.txt ... WARN", left_whole, L""})) << job.dump();
    EXPECT_TRUE(job.has(L"plain.txt ... OK"));
    // The folder and plain.txt are done; a.txt is neither done nor failed.
    EXPECT_TRUE(job.has_block({L"TOTALS", L"Items Completed: 2", L"Failed Items: 0"})) << job.dump();
    EXPECT_TRUE(job.has(L"WARNING: Some tasks were not completely successful"));
    EXPECT_FALSE(job.mentions(L"No files or directories were modified"));
    EXPECT_EQ(job.status.warnings & olvex::warn_incomplete, olvex::warn_incomplete);
    EXPECT_EQ(job.status.total_bytes, 4096);
    EXPECT_EQ(job.status.done_bytes, 4096);
}

// Names in a given tree, a name given beside it, and that name given once more through a
// wildcard: the content is written once and every name goes, with no warning.
TEST_F(EngineLinks, AFileWhoseNamesAreAllInTheJobIsWrittenOnceAndEndsClean) {
    make_dirs(sb.path(L"t/sub"));
    write_bytes(sb.path(L"t/a.txt"), pattern_bytes(5000, "all-in"));
    ASSERT_TRUE(make_hard_link(sb.path(L"t/sub/b.txt"), sb.path(L"t/a.txt")));
    ASSERT_TRUE(make_hard_link(sb.path(L"keep/c.txt"), sb.path(L"t/a.txt")));
    write_bytes(sb.path(L"keep/other.txt"), "other");
    job_runner job;
    EXPECT_EQ(job.run({sb.path(L"t"), sb.path(L"keep/c.txt"), sb.path(L"keep/c*")}, job_of(olvex::job_files)),
              olvex::state_done)
        << job.dump();
    EXPECT_FALSE(path_exists(sb.path(L"t")));
    EXPECT_EQ(list_tree(sb.path(L"keep")), std::vector<std::wstring>{L"other.txt"});
    EXPECT_EQ(warnings(job), 0u) << job.dump();
    for (const wchar_t* line : {L"a.txt ... OK", L"b.txt ... OK", L"c.txt ... OK"})
        EXPECT_TRUE(job.has(line)) << job.dump();
    EXPECT_EQ(job.status.total_bytes, 8192);
    EXPECT_EQ(job.status.done_bytes, 8192);
    EXPECT_EQ(job.status.done_count, job.status.item_count);
    EXPECT_EQ(job.status.failed_count, 0);
    EXPECT_TRUE(job.has(L"FINISHED: All Done OK"));
}

// Between the analysis and the wipe another program gives one file a name outside the job and
// takes the outside name of another away: the names found when each file is reached decide.
TEST_F(EngineLinks, NamesGivenOrTakenAfterTheAnalysisDecide) {
    write_bytes(sb.path(L"t/a.txt"), pattern_bytes(5000, "linked-later"));
    write_bytes(sb.path(L"t/c.txt"), pattern_bytes(5000, "unlinked-later"));
    ASSERT_TRUE(make_hard_link(sb.path(L"keep/d.txt"), sb.path(L"t/c.txt")));
    job_runner job;
    job.start({sb.path(L"t")}, job_of(olvex::job_files));
    ASSERT_TRUE(job.wait_for_line(L"Waiting for user start...")) << job.dump();
    EXPECT_TRUE(job.has_block({analysed_shared, L"Path: " + sb.path(L"t/c.txt")})) << job.dump();
    EXPECT_FALSE(job.has(L"Path: " + sb.path(L"t/a.txt")));
    ASSERT_TRUE(make_hard_link(sb.path(L"keep/b.txt"), sb.path(L"t/a.txt")));
    sb.require_inside(sb.path(L"keep/d.txt"));
    remove_tree(sb.path(L"keep/d.txt"));
    const kept_file other(sb.path(L"keep/b.txt"));
    ASSERT_EQ(job.engine.confirm_start(), 0);

    EXPECT_EQ(job.wait_end(), olvex::state_partly_done) << job.dump();
    EXPECT_TRUE(other.same());
    EXPECT_FALSE(path_exists(sb.path(L"t")));
    EXPECT_EQ(list_tree(sb.path(L"keep")), std::vector<std::wstring>{L"b.txt"});
    EXPECT_TRUE(job.has_block({L"a.txt ... WARN", left_whole, L""})) << job.dump();
    EXPECT_TRUE(job.has(L"c.txt ... OK")) << job.dump();
    EXPECT_TRUE(job.has_block({L"TOTALS", L"Items Completed: 2", L"Failed Items: 0"})) << job.dump();
    // The bytes to write follow what was decided: c.txt's, not a.txt's.
    EXPECT_EQ(job.status.total_bytes, 8192);
    EXPECT_EQ(job.status.done_bytes, 8192);
}

// Another program gives a file a name outside the job in the moment between the look that found it
// the job's alone and its open for the overwrite: the open file's names decide, and its content
// stays whole for that name.
TEST_F(EngineLinks, ANameGivenJustBeforeTheFirstWriteKeepsTheContent) {
    const std::string content = pattern_bytes(5000, "linked-at-the-open");
    write_bytes(sb.path(L"t/a.txt"), content);
    // Read-only: its protection is lifted after that look and just before the open, which is
    // where the job is held.
    ASSERT_TRUE(vandel::set_file_attributes(sb.path(L"t/a.txt"), vandel::attr_read_only));
    holding_clock clock([&] {
        struct vandel::file_info now;
        return vandel::file_info(sb.path(L"t/a.txt"), now) == vandel::kind_file &&
               (now.attributes & vandel::attr_read_only) == 0;
    });
    const holding_clock::letting_go go{clock};
    job_runner job;
    ASSERT_NO_FATAL_FAILURE(start_held(job, {sb.path(L"t")}, job_of(olvex::job_files), clock));
    EXPECT_FALSE(job.mentions(L"hard links")) << job.dump();
    ASSERT_TRUE(make_hard_link(sb.path(L"keep/b.txt"), sb.path(L"t/a.txt")));
    clock.release();

    EXPECT_EQ(job.wait_end(), olvex::state_partly_done) << job.dump();
    EXPECT_EQ(read_bytes(sb.path(L"keep/b.txt")), content);
    EXPECT_FALSE(path_exists(sb.path(L"t")));
    EXPECT_TRUE(job.has_block({L"a.txt ... WARN", left_whole, L""})) << job.dump();
    EXPECT_EQ(job.status.done_bytes, 0);
}

// x and y name one file, both chosen (given as paths, or found in their chosen folder). While the
// job waits for its go-ahead, another program rotates names as hard-link backups do: the file gets
// a name w outside the job, and y goes, or leads to another file (an older backup moved into its
// place). The count of names is as before, but the names that still lead to the file decide: its
// content stays whole for w, and the file now at y is not the job's.
TEST_F(EngineLinks, ANameRotatedOutOfTheJobDuringTheWaitKeepsTheContent) {
    for (const bool in_folder : {false, true}) {
        for (const bool replaced : {false, true}) {
            SCOPED_TRACE(std::string(in_folder ? "in their folder" : "given as paths") +
                         (replaced ? ", y taken by another file" : ", y gone"));
            write_bytes(sb.path(L"t/x"), pattern_bytes(5000, "rotated"));
            ASSERT_TRUE(make_hard_link(sb.path(L"t/y"), sb.path(L"t/x")));
            write_bytes(sb.path(L"keep/older"), "an older backup");
            job_runner job;
            job.start(in_folder ? std::vector<std::wstring>{sb.path(L"t")}
                                : std::vector<std::wstring>{sb.path(L"t/x"), sb.path(L"t/y")},
                      job_of(olvex::job_files));
            ASSERT_TRUE(job.wait_for_line(L"Waiting for user start...")) << job.dump();
            EXPECT_FALSE(job.mentions(L"hard links")) << job.dump();
            ASSERT_TRUE(make_hard_link(sb.path(L"keep/w"), sb.path(L"t/x")));
            if (replaced) {
                ASSERT_TRUE(vandel::move_file(sb.path(L"keep/older"), sb.path(L"t/y"), true));
            } else {
                remove_tree(sb.path(L"t/y"));
            }
            const kept_file other(sb.path(L"keep/w"));
            ASSERT_EQ(job.engine.confirm_start(), 0);

            EXPECT_EQ(job.wait_end(), olvex::state_partly_done) << job.dump();
            EXPECT_TRUE(other.same());
            EXPECT_FALSE(path_exists(sb.path(L"t/x")));
            EXPECT_TRUE(job.has_block({L"x ... WARN", left_whole, L""})) << job.dump();
            EXPECT_TRUE(job.has(L"y ... FAIL")) << job.dump();
            if (replaced) {
                EXPECT_EQ(read_bytes(sb.path(L"t/y")), "an older backup");
            }
            EXPECT_EQ(job.status.done_bytes, 0);
            sb.require_inside(sb.path(L"keep"));
            remove_tree(sb.path(L"keep"));
            make_dirs(sb.path(L"keep"));
            if (path_exists(sb.path(L"t"))) remove_tree(sb.path(L"t"));
            make_dirs(sb.path(L"t"));
        }
    }
}

// A trashed file with a name outside the bin: its name and its record leave the bin, its content
// stays for the other name.
TEST_F(EngineLinks, ATrashedFileWithANameOutsideTheBinKeepsItsContent) {
    std::unique_ptr<scoped_env> home, data;
    std::unique_ptr<image_targets> images;
    std::wstring target, file_a, record_a, file_b;
    if (native_separator() == L'/') {
        home = std::make_unique<scoped_env>("HOME", sb.path(L"home"));
        data = std::make_unique<scoped_env>("XDG_DATA_HOME", sb.path(L"home/data"));
        const std::wstring trash = sb.path(L"home/data/Trash");
        make_dirs(trash + L"/files");
        make_dirs(trash + L"/info");
        target = sb.root();
        ASSERT_EQ(olvex::recycler_folder(target), trash + L"/");
        file_a = trash + L"/files/a.txt";
        record_a = trash + L"/info/a.txt.trashinfo";
        file_b = trash + L"/files/b.txt";
    } else {
        images = std::make_unique<image_targets>(sb);
        target = images->folder(L"v");
        const std::wstring bin = images->folder(L"v/$Recycle.Bin");
        make_dirs(bin + L"S-1-5-21-7");
        images->add_volume({target, L"", L"", olvex::kind_fixed, {}, false, bin, -1});
        file_a = bin + L"S-1-5-21-7\\$Ra.txt";
        record_a = bin + L"S-1-5-21-7\\$Ia.txt";
        file_b = bin + L"S-1-5-21-7\\$Rb.txt";
    }
    sb.require_inside(vandel::remove_trailing_separator(olvex::recycler_folder(target)));
    write_bytes(file_a, pattern_bytes(5000, "trashed"));
    write_bytes(record_a, "[Trash Info]\n");
    write_bytes(file_b, "b");
    ASSERT_TRUE(make_hard_link(sb.path(L"keep/a.txt"), file_a));
    const kept_file other(sb.path(L"keep/a.txt"));

    job_runner job;
    EXPECT_EQ(job.run({target}, job_of(olvex::job_recycler)), olvex::state_partly_done) << job.dump();
    EXPECT_TRUE(other.same());
    for (const std::wstring& gone : {file_a, record_a, file_b}) EXPECT_FALSE(path_exists(gone)) << job.dump();
    EXPECT_TRUE(job.has_block({analysed_shared, L"Path: " + file_a})) << job.dump();
    EXPECT_TRUE(job.has_block({vandel::file_name_part(file_a, true) + L" ... WARN", left_whole, L""})) << job.dump();
    EXPECT_TRUE(job.has(vandel::file_name_part(file_b, true) + L" ... OK")) << job.dump();
    EXPECT_EQ(job.status.failed_count, 0);
}

}  // namespace
