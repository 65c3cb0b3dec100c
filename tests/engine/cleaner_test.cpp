// The free-space cleaner: on a small tmpfs the test mounts itself (Linux, as root), and with a
// stand-in volume whose free space and medium the test chooses.
#include "engine/cleaner.h"

#include "engine/scheme.h"
#include "tests/support/child.h"
#include "tests/support/env.h"
#include "tests/support/failing_file_stream.h"
#include "tests/support/limits.h"
#include "tests/support/manual_clock.h"
#include "tests/support/mount.h"
#include "tests/support/sandbox.h"
#include "vandel/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#ifndef _WIN32
#include "vandel/os_text.h"

#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using namespace olvex;
using oblivar::test::list_tree;
using oblivar::test::make_dirs;
using oblivar::test::remove_tree;
using oblivar::test::write_bytes;

using strings = std::vector<std::wstring>;

// A medium that records the sizes asked of it and refuses them all, or takes them: small ones
// for real, large ones (gigabytes, never written in a test) only in name.
class sizing_stream : public oblivar::test::failing_file_stream {
public:
    bool set_size(int64_t size) override {
        sizes.push_back(static_cast<uint64_t>(size));
        if (refuse) return false;
        return size > (64 << 20) || failing_file_stream::set_size(size);
    }
    std::vector<uint64_t> sizes;
    bool refuse = false;
};

// A volume whose free space says what the test wants: the answers in turn, the last one after.
class stand_in_cleaner : public cleaner {
public:
    explicit stand_in_cleaner(std::unique_ptr<vandel::file_stream> stream) : cleaner(std::move(stream)) {}
    uint64_t free_space(const std::wstring&) override {
        const uint64_t v = answers.at(std::min(next, answers.size() - 1));
        ++next;
        return v;
    }
    uint64_t all_free_space(const std::wstring&) override { return held_back; }
    std::vector<uint64_t> answers;
    uint64_t held_back = 0;  // what the volume keeps back from every writer
    size_t next = 0;
};

bool is_work_folder_name(const std::wstring& name) {
    return name.size() == 14 && name.compare(0, 6, L"olvex_") == 0 &&
           std::all_of(name.begin() + 6, name.end(), [](wchar_t c) { return c >= L'a' && c <= L'z'; });
}

// Another program's open of a file: POSIX a plain descriptor (no lock of this library's);
// Windows a handle that lets others read and write.
class outside_open {
public:
    explicit outside_open(const std::wstring& path) {
#ifdef _WIN32
        stream_.open(path, vandel::open_read | vandel::open_share_read_write);
#else
        fd_ = ::open(vandel::to_os_bytes(path).c_str(), O_RDONLY | O_CLOEXEC);
#endif
    }
    ~outside_open() {
#ifndef _WIN32
        if (fd_ >= 0) ::close(fd_);
#endif
    }
    outside_open(const outside_open&) = delete;
    outside_open& operator=(const outside_open&) = delete;
#ifdef _WIN32
    bool is_open() const { return stream_.is_open(); }

private:
    vandel::file_stream stream_;
#else
    bool is_open() const { return fd_ >= 0; }

private:
    int fd_ = -1;
#endif
};

class cleaner_stand_in : public oblivar::test::sandbox_test {
protected:
    std::unique_ptr<outside_open> holder;
};

// The work files in the work folder at path: every file but the record, sorted.
strings work_files(const std::wstring& path) {
    strings names;
    for (const std::wstring& name : list_tree(path))
        if (name.compare(0, 7, L"record.") != 0) names.push_back(name);
    return names;
}

// The name of the record in the work folder at path; empty when there is none.
std::wstring record_of(const std::wstring& path) {
    for (const std::wstring& name : list_tree(path))
        if (name.compare(0, 7, L"record.") == 0) return name;
    return {};
}

// name with its last letter changed.
std::wstring other_name(std::wstring name) {
    name.back() = name.back() == L'a' ? L'b' : L'a';
    return name;
}

TEST_F(cleaner_stand_in, sizes_work_files_by_the_free_space) {
    const struct {
        std::vector<uint64_t> free;  // at the start, then now
        bool refuse;                 // no size can be allocated
        std::vector<uint64_t> sizes;
    } rows[] = {
        {{100000000000}, false, {2000003072}},                  // 2 % of the free space
        {{300 * 1024}, false, {}},  // 2 % is too small: a file that grows until the volume is full
        {{100000000000, 5000000000}, true, {2000003072, 1000001536}},  // then 20 % of what is free now
        {{1000000000000, 100000000000}, true, {20000002048, 0x7FFFF000}},  // then 2 GiB - 4 KiB
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.sizes.size());
        auto stream = std::make_unique<sizing_stream>();
        sizing_stream& medium = *stream;
        medium.refuse = r.refuse;
        stand_in_cleaner c(std::move(stream));
        c.answers = r.free;
        ASSERT_EQ(c.open(sb.root(), 0), 0);
        EXPECT_EQ(medium.sizes, r.sizes);
        EXPECT_EQ(c.state(), writer_active);
        EXPECT_EQ(c.size(), r.free[0]);
        EXPECT_EQ(c.bytes_total(), r.free[0]);
        std::wstring folder, name;
        vandel::split_path(vandel::remove_trailing_separator(c.path()), folder, name);
        EXPECT_EQ(vandel::add_trailing_separator(folder), vandel::add_trailing_separator(sb.root()));
        EXPECT_TRUE(is_work_folder_name(name)) << testing::PrintToString(name);
        c.reset();
        EXPECT_TRUE(list_tree(sb.root()).empty());
    }
}

TEST_F(cleaner_stand_in, open_needs_a_folder) {
    write_bytes(sb.path(L"file"), "x");
    cleaner c;
    EXPECT_EQ(c.open(sb.path(L"file"), 0), err_path_not_found);
    EXPECT_EQ(c.open(sb.path(L"missing"), 0), err_path_not_found);
    EXPECT_EQ(c.state(), writer_closed);
    EXPECT_EQ(c.result(), err_path_not_found);
    EXPECT_EQ(c.close(), err_invalid_state);
}

TEST_F(cleaner_stand_in, a_failing_work_file_fails_the_cleaning) {
    auto stream = std::make_unique<sizing_stream>();
    stream->fail_writes(0, INT64_MAX);  // writes fail, and not for want of space
    stand_in_cleaner c(std::move(stream));
    c.answers = {300 * 1024};
    c.held_back = 8192;
    ASSERT_EQ(c.open(sb.root(), 0), 0);
    while (c.step(false)) {
    }
    EXPECT_EQ(c.state(), writer_finished);
    EXPECT_EQ(c.result(), err_failed);
    EXPECT_EQ(c.left_over(), 0u);  // a failure is told as such, not as space out of reach
    EXPECT_EQ(c.close(), 0);
    EXPECT_EQ(c.result(), err_failed);
    EXPECT_TRUE(list_tree(sb.root()).empty());
}

TEST_F(cleaner_stand_in, bad_bytes_beyond_the_tolerance_fail_the_cleaning) {
    const struct {
        uint32_t scheme;
        bool corrupt;
        error_code code;
    } rows[] = {{0, false, err_too_many_write_errors}, {0 | verify_last, true, err_verify_failed}};
    for (const auto& r : rows) {
        auto stream = std::make_unique<sizing_stream>();
        if (r.corrupt)
            stream->corrupt_read(5000);
        else
            stream->fail_writes(8192, 12288);
        stand_in_cleaner c(std::move(stream));
        c.answers = {10 << 20};
        c.set_tolerance(0);
        ASSERT_EQ(c.open(sb.root(), r.scheme), 0);
        while (c.step(false)) {
        }
        EXPECT_EQ(c.result(), r.code);
        EXPECT_GT(r.corrupt ? c.bad_verify_bytes() : c.bad_write_bytes(), 0u);
        EXPECT_EQ(c.close(), 0);
        EXPECT_TRUE(list_tree(sb.root()).empty());
    }
}

// A cleaning killed while it writes: the real cleaner, in a child process that ends abruptly as
// soon as its second work file is made (nothing removed, its locks gone with it), in the folder
// the parent names.
TEST(cleaner_child, ends_at_once_in_the_middle) {
    if (!oblivar::test::is_child_test())
        GTEST_SKIP() << "runs as the child of the tests of what stopped cleanings leave";
    const auto folder = oblivar::test::get_env("OBLIVAR_TEST_CLEAN_IN");
    ASSERT_TRUE(folder.has_value());
    stand_in_cleaner c(nullptr);
    c.answers = {10 << 20};  // work files of 208 KiB
    ASSERT_EQ(c.open(*folder, 0), 0);
    strings entries;
    for (int i = 0; i < 10000 && entries.size() < 3; ++i) {
        ASSERT_TRUE(c.step(false));
        entries.clear();
        vandel::list_directory(c.path(), entries, vandel::list_files);
    }
    std::_Exit(entries.size() == 3 ? 0 : 1);  // the record, a work file written, one begun
}

// Leaves in folder what a cleaning killed while it writes leaves: its work folder, with its record
// and two work files. Returns the work folder's name; empty when it could not be made.
std::wstring stopped_cleaning(const std::wstring& folder) {
    oblivar::test::scoped_env in("OBLIVAR_TEST_CLEAN_IN", folder);
    if (oblivar::test::run_child_test("cleaner_child.ends_at_once_in_the_middle") != 0) return {};
    for (const std::wstring& entry : list_tree(folder))
        if (entry.size() == 15 && is_work_folder_name(entry.substr(0, 14))) return entry.substr(0, 14);
    return {};
}

// The names in folder and their bytes, folders marked by a trailing separator.
std::vector<std::pair<std::wstring, std::string>> contents(const std::wstring& folder) {
    std::vector<std::pair<std::wstring, std::string>> out;
    for (const std::wstring& name : list_tree(folder))
        out.emplace_back(name, name.back() == L'/' ? std::string() : oblivar::test::read_bytes(folder + L"/" + name));
    return out;
}

// What a cleaning killed before its end left goes before a new work folder is made, proved by its
// record: its work files and the record, and the folder once empty. What else it holds stays, and
// so does the folder; a work file another program holds open stays, with the record; a folder
// whose proof fails stays whole.
TEST_F(cleaner_stand_in, removes_only_what_a_stopped_cleaning_made) {
    const struct {
        const char* what;
        // Changes the leftover work folder (its path) after the cleaning stopped; false when this
        // system can't.
        std::function<bool(const std::wstring&)> change;
        bool proved;
        uint64_t files;  // work files taken to go
        uint64_t held;
        strings others;
    } rows[] = {
        {"as the cleaning left it", [](const std::wstring&) { return true; }, true, 2, 0, {}},
        {"files the user put there",
         [](const std::wstring& work) {
             write_bytes(work + L"/notes.txt", "notes");
             write_bytes(work + L"/qwertyui", "named as a work file");
             return true;
         },
         true, 2, 0, {L"notes.txt", L"qwertyui"}},
        {"a work file another program holds open",
         [this](const std::wstring& work) {
             holder = std::make_unique<outside_open>(work + L"/" + work_files(work)[0]);
             return holder->is_open();
         },
         true, 1, 1, {}},
        {"a work file with a name outside",
         [](const std::wstring& work) {
             return oblivar::test::make_hard_link(work + L"/../kept.bin", work + L"/" + work_files(work)[0]);
         },
         true, 1, 0, {L"<linked>"}},
        {"renamed", [](const std::wstring& work) { return vandel::move_file(work, other_name(work), false); }, false, 0,
         0, {}},
        {"its record renamed",
         [](const std::wstring& work) {
             const std::wstring record = record_of(work);
             return !record.empty() && vandel::move_file(work + L"/" + record, work + L"/" + other_name(record), false);
         },
         false, 0, 0, {}},
#ifndef _WIN32
        {"another user's",
         [](const std::wstring& work) {
             bool given = geteuid() == 0;
             for (const std::wstring& name : list_tree(work))
                 given = given && lchown(vandel::to_os_bytes(work + L"/" + name).c_str(), 65534, 65534) == 0;
             return given && lchown(vandel::to_os_bytes(work).c_str(), 65534, 65534) == 0;
         },
         false, 0, 0, {}},
#endif
    };
    std::string skipped;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const std::wstring folder = sb.path(L"given");
        make_dirs(folder);
        const std::wstring name = stopped_cleaning(folder);
        ASSERT_FALSE(name.empty());
        const std::wstring work = sb.path(L"given/" + name);
        const strings work_names = work_files(work);
        ASSERT_EQ(work_names.size(), 2u);
        if (!r.change(work)) {
            skipped += std::string(" ") + r.what;
            holder.reset();
            remove_tree(folder);
            continue;
        }
        // The linked work file is told by the name it has in the folder.
        strings others = r.others;
        if (!others.empty() && others[0] == L"<linked>") others[0] = work_names[0];
        const auto before = contents(folder);
        // A row that keeps a work file keeps the first one.
        uint64_t bytes = 0;
        for (size_t i = work_names.size() - r.files; i < work_names.size(); ++i)
            bytes += static_cast<uint64_t>(vandel::file_size(work + L"/" + work_names[i]));

        // Told as the cleaning would find it, nothing changed.
        const std::vector<cleaner::leftover> told = cleaner::find_leftovers(folder);
        EXPECT_EQ(contents(folder), before);
        stand_in_cleaner c(std::make_unique<sizing_stream>());
        c.answers = {300 * 1024};
        ASSERT_EQ(c.open(folder, 0), 0);
        const std::vector<cleaner::leftover>& found = c.leftovers();
        ASSERT_EQ(told.size(), found.size());
        if (!r.proved) {
            EXPECT_TRUE(found.empty());
            c.reset();
            EXPECT_EQ(contents(folder), before);
        } else {
            ASSERT_EQ(found.size(), 1u);
            for (const cleaner::leftover* l : {&told[0], &found[0]}) {
                EXPECT_EQ(l->path, vandel::add_trailing_separator(work));
                EXPECT_EQ(l->files, r.files);
                EXPECT_EQ(l->bytes, bytes);
                EXPECT_EQ(l->held, r.held);
                EXPECT_EQ(l->others, others);
            }
            EXPECT_EQ(found[0].result, 0);
            EXPECT_TRUE(found[0].altered);
            c.reset();
            // What stays is whole: what the cleaning did not make, a work file held open and the
            // record that proves it for the next cleaning.
            std::vector<std::pair<std::wstring, std::string>> kept;
            for (const auto& entry : before) {
                if (entry.first.compare(0, name.size() + 1, name + L"/") != 0) {
                    kept.push_back(entry);  // beside the work folder
                    continue;
                }
                const std::wstring in = entry.first.substr(name.size() + 1);
                const bool other = std::find(others.begin(), others.end(), in) != others.end();
                const bool held_file = r.held != 0 && in == work_names[0];
                const bool record = r.held != 0 && in.compare(0, 7, L"record.") == 0;
                if (entry.first == name + L"/" ? !others.empty() || r.held != 0 : other || held_file || record)
                    kept.push_back(entry);
            }
            EXPECT_EQ(contents(folder), kept);
        }
        holder.reset();
        remove_tree(folder);
    }
    if (!skipped.empty()) GTEST_SKIP() << "not on this system:" << skipped;
}

// A work folder whose cleaning still runs is its own: its record is locked.
TEST_F(cleaner_stand_in, leaves_the_work_folder_of_a_cleaning_that_runs) {
    // Names come from a generator seeded by the clock: two cleanings made in one millisecond of
    // one process would draw the same work folder's name.
    oblivar::test::manual_clock clock;
    stand_in_cleaner running(std::make_unique<sizing_stream>());
    running.answers = {300 * 1024};
    ASSERT_EQ(running.open(sb.root(), 0), 0);
    const strings before = list_tree(sb.root());
    EXPECT_TRUE(cleaner::find_leftovers(sb.root()).empty());
    clock.advance(1);
    stand_in_cleaner next(std::make_unique<sizing_stream>());
    next.answers = {300 * 1024};
    ASSERT_EQ(next.open(sb.root(), 0), 0);
    EXPECT_TRUE(next.leftovers().empty());
    next.reset();
    EXPECT_EQ(list_tree(sb.root()), before);
}

// A work file that can't be deleted because it is in use (another program holds it on Windows;
// on Linux something is mounted on it) fails the cleaning busy, with the note that says so.
TEST_F(cleaner_stand_in, a_work_file_in_use_fails_busy) {
    auto stream = std::make_unique<sizing_stream>();
    stream->fill_up_at(65536);
    stand_in_cleaner c(std::move(stream));
    c.answers = {300 * 1024};
    ASSERT_EQ(c.open(sb.root(), 0), 0);
    while (c.step(false)) {
    }
    ASSERT_EQ(c.result(), 0);
    strings files = work_files(c.path());
    ASSERT_EQ(files.size(), 1u);
    files[0] = c.path() + files[0];
    sb.require_inside(files[0]);
#ifdef _WIN32
    vandel::file_stream holder(files[0], vandel::open_read | vandel::open_share_none);
    ASSERT_TRUE(holder.is_open());
#else
    write_bytes(sb.path(L"over"), "over");
    oblivar::test::scoped_bind holder(sb, sb.path(L"over"), files[0]);
    if (!holder.bound()) GTEST_SKIP() << "nothing can be mounted here";
#endif
    EXPECT_EQ(c.close(), err_busy);
    EXPECT_EQ(c.result(), err_busy);
    EXPECT_EQ(c.result_note(), in_use_note());
    EXPECT_TRUE(vandel::is_directory(c.path()));
}

class cleaner_on_tmpfs : public oblivar::test::sandbox_test {
protected:
    static void run(poller& p) {
        while (p.step(false)) {
        }
    }
    static uint64_t free_bytes(const std::wstring& path) {
        struct vandel::volume_info info;
        return vandel::volume_info(path, info) ? info.free_bytes : 0;
    }
};

TEST_F(cleaner_on_tmpfs, fills_the_free_space_and_leaves_nothing_behind) {
    oblivar::test::scoped_tmpfs fs(sb, sb.path(L"vol"), 4096);
    if (!fs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    write_bytes(sb.path(L"vol/kept.txt"), "kept");
    const uint64_t before = free_bytes(fs.path());
    for (uint32_t scheme : {0u, 1u | verify_last}) {
        SCOPED_TRACE(scheme);
        cleaner c;
        ASSERT_EQ(c.open(fs.path(), scheme), 0);
        EXPECT_EQ(c.size(), before);
        run(c);
        EXPECT_EQ(c.result(), 0);
        EXPECT_LT(free_bytes(fs.path()), 65536u);  // filled up to the last block
        EXPECT_EQ(c.left_over(), 0u);  // a tmpfs keeps nothing back
        EXPECT_EQ(c.bytes_done(), c.bytes_total());
        EXPECT_GE(c.bytes_done(), static_cast<uint64_t>(scheme_pass_count(scheme)) * (before - 65536));
        EXPECT_EQ(c.close(), 0);
        EXPECT_EQ(list_tree(fs.path()), strings{L"kept.txt"});
        EXPECT_EQ(free_bytes(fs.path()), before);
    }
}

// A file at the largest size a file may have (FAT32's 4 GiB - 1; here the process's limit) is
// one work file's end, not the volume's: the cleaner goes on with files the limit allows, fixed
// ones and growing ones, until the volume is full.
TEST_F(cleaner_on_tmpfs, a_file_size_limit_ends_one_work_file_and_the_cleaning_goes_on) {
    const struct {
        int volume_kib;
        int64_t limit;
    } rows[] = {
        {2048, 256 * 1024},   // 2 % of the free space is too little: growing files only
        {16384, 128 * 1024},  // fixed files first, each within the limit
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.volume_kib);
        oblivar::test::scoped_tmpfs fs(sb, sb.path(L"vol"), r.volume_kib);
        if (!fs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
        cleaner c;
        std::vector<std::wstring> files;
        {
            oblivar::test::file_size_limit limit(r.limit);
            if (!limit.active()) GTEST_SKIP() << "no file size limit here";
            ASSERT_EQ(c.open(fs.path(), 0 | verify_last), 0);
            run(c);
            vandel::list_directory(c.path(), files, vandel::list_files | vandel::list_full_paths);
        }
        EXPECT_EQ(c.result(), 0);
        EXPECT_LT(free_bytes(fs.path()), 65536u);
        EXPECT_EQ(c.left_over(), 0u);
        EXPECT_EQ(c.bad_verify_bytes(), 0u);
        EXPECT_GE(files.size(), static_cast<size_t>(r.volume_kib * 1024 / r.limit));
        for (const std::wstring& f : files) EXPECT_LE(vandel::file_size(f), r.limit);
        EXPECT_EQ(c.close(), 0);
        EXPECT_TRUE(list_tree(fs.path()).empty());
    }
}

TEST_F(cleaner_on_tmpfs, no_room_for_a_file_while_space_is_free_is_a_failure) {
    // Room for the root, the work folder, its record and one work file only.
    oblivar::test::scoped_tmpfs fs(sb, sb.path(L"vol"), 4096, "nr_inodes=4");
    if (!fs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    cleaner c;
    ASSERT_EQ(c.open(fs.path(), 0), 0);
    run(c);
    EXPECT_NE(c.result(), 0);
    EXPECT_EQ(c.state(), writer_finished);
    EXPECT_EQ(c.close(), 0);
    EXPECT_NE(c.result(), 0);
    EXPECT_TRUE(list_tree(fs.path()).empty());
}

TEST_F(cleaner_on_tmpfs, a_work_file_that_cant_be_deleted_keeps_the_folder) {
    oblivar::test::scoped_tmpfs fs(sb, sb.path(L"vol"), 1024);
    if (!fs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    cleaner c;
    ASSERT_EQ(c.open(fs.path(), 0), 0);
    run(c);
    ASSERT_EQ(c.result(), 0);
    // One work file becomes a folder that is not empty: it can't be deleted as a file.
    const std::wstring work = c.path();
    strings files = work_files(work);
    ASSERT_FALSE(files.empty());
    files[0] = work + files[0];
    sb.require_inside(files[0]);
    ASSERT_TRUE(vandel::remove_path(files[0], false));
    make_dirs(files[0]);
    write_bytes(files[0] + L"/inside", "x");
    EXPECT_EQ(c.close(), err_access_denied);
    EXPECT_EQ(c.result(), err_access_denied);
    EXPECT_TRUE(vandel::is_directory(work));
}

// Another user who may write where the work folder is made puts something else under its name
// right after it is made (when its free space is read): a link to a folder on another volume, or
// a folder of their own. Free space is answered, so a fault writes one small file, never more.
class swapped_cleaner : public cleaner {
public:
    uint64_t free_space(const std::wstring& path) override {
        if (swap) {
            const std::wstring work = vandel::remove_trailing_separator(path);
            swapped = swap(work);
            swap = nullptr;
        }
        return 10 << 20;
    }
    std::function<bool(const std::wstring&)> swap;  // moves the work folder aside, puts another entry there
    bool swapped = false;
};

TEST_F(cleaner_on_tmpfs, a_work_folder_swapped_as_it_is_made_gets_nothing) {
    oblivar::test::scoped_tmpfs fs(sb, sb.path(L"vol"), 1024);
    const std::wstring volume = fs.path();
    if (!fs.mounted()) make_dirs(volume);  // the folder row needs no tmpfs
    const std::wstring outside = sb.path(L"outside");
    make_dirs(outside);
    auto aside = [](const std::wstring& work) { return vandel::move_file(work, work + L".old", false); };
    const struct {
        const char* what;
        std::function<bool(const std::wstring&)> swap;
    } rows[] = {
        {"link to another volume",
         [&](const std::wstring& work) {
             return fs.mounted() && aside(work) && oblivar::test::make_link(work, outside, true);
         }},
        {"another folder", [&](const std::wstring& work) { return aside(work) && vandel::create_directory(work); }},
    };
    std::string skipped;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        swapped_cleaner c;
        c.swap = r.swap;
        const error_code code = c.open(volume, 0);
        if (!c.swapped) {
            skipped += std::string(" ") + r.what;
            continue;
        }
        EXPECT_EQ(code, err_access_denied);
        EXPECT_EQ(c.result(), err_access_denied);
        EXPECT_NE(c.result_note(), L"");
        EXPECT_EQ(c.state(), writer_closed);
        EXPECT_FALSE(c.step(false));
        c.reset();
        EXPECT_TRUE(list_tree(outside).empty());
        // What took the name is not the cleaner's to remove; the folder it made stays aside, empty.
        const strings left = list_tree(volume);
        ASSERT_EQ(left.size(), 2u) << testing::PrintToString(left);
        for (const std::wstring& entry : left) {
            EXPECT_TRUE(is_work_folder_name(entry.substr(0, 14))) << testing::PrintToString(entry);
            const std::wstring full = volume + L"/" + vandel::remove_trailing_separator(entry);
            sb.require_inside(full);
            oblivar::test::remove_tree(full);
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "no tmpfs or no symbolic links here for:" << skipped;
}

}  // namespace
