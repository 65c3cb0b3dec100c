// Linux only: olvex on an ext4 image the test mounts, with files that have other names (hard
// links). A name outside the job keeps the content, whole, and the job says so and is no
// success; a file whose names are all in the job leaves nothing on the image. The native build,
// and the Windows build under Wine with the image as drive E: (Wine counts a file's names as
// Linux does; what it names the file system proves nothing, and that is told). A local git clone,
// wiped, leaves its source repository whole.
#include "tests/e2e/e2e.h"
#include "tests/e2e/posix/windows_olvex.h"
#include "tests/support/image_scan.h"
#include "tests/support/mount.h"
#include "tests/support/posix/volume_tools.h"
#include "vandel/os_text.h"

#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace oblivar::test {
namespace {

using hard_links_test = e2e_test;

const std::wstring left_whole = L"Warning: Its content was not overwritten: the file has other names (hard links) "
                                L"outside the job, which still hold it. Only this name was removed.";

mode_t mode_of(const std::wstring& path) {
    struct stat st {};
    return lstat(vandel::to_os_bytes(path).c_str(), &st) == 0 ? st.st_mode : 0;
}

// The olvex of one build: runs it on a path of the mounted image.
struct build {
    const char* name;
    std::function<program_result(const args&)> run;
    std::function<std::wstring(const std::wstring&)> path;  // a folder below the image's root, as the build names it
    bool under_wine = false;
};

// Expects the job done without a warning; the Windows build under Wine tells that what it did
// can't be proved there, and nothing more.
void expect_done(const build& b, const program_result& run) {
    if (b.under_wine) {
        expect_told_under_wine(run);
        EXPECT_EQ(count_of(run.output, L"Warning:"), 1u) << run.output;
        return;
    }
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(holds(run.output, L"FINISHED: All Done OK")) << run.output;
    EXPECT_FALSE(holds(run.output, L"Warning:")) << run.output;
}

class ext4_image {
public:
    explicit ext4_image(const sandbox& sb)
        : fs_(sb, sb.path(L"ext4.img"), sb.path(L"mnt"), 64, "mkfs.ext4 -q -F -b 4096", "ext4"),
          image_(sb.path(L"ext4.img")) {
        if (fs_.mounted()) sb.require_inside(fs_.path());
    }
    bool mounted() const { return fs_.mounted(); }
    const std::string& failure() const { return fs_.failure(); }
    std::wstring path(const std::wstring& rel) const { return fs_.path() + L"/" + rel; }
    // Unmounts it: the image then holds everything written.
    void release() { fs_.release(); }
    // Returns the bytes of marker on the image.
    uint64_t scan(const std::string& marker) const { return marker_bytes(image_, marker); }

private:
    scoped_image_fs fs_;
    std::wstring image_;
};

// The builds to run: the native olvex, and the Windows one where there is a Windows build.
std::vector<build> builds(const std::unique_ptr<windows_olvex>& windows,
                          std::function<program_result(const args&)> native) {
    std::vector<build> out{{"native", std::move(native), [](const std::wstring& p) { return p; }}};
    if (windows && windows->ready())
        out.push_back({"windows", [&](const args& a) { return windows->run(a); }, [](const std::wstring& p) {
                           std::wstring rel = p.substr(p.rfind(L"/mnt/") + 5);
                           std::replace(rel.begin(), rel.end(), L'/', L'\\');
                           return L"E:\\" + rel;
                       }, true});
    return out;
}

// Gives the Windows build the image as E:.
std::unique_ptr<windows_olvex> windows_on(const sandbox& sb, const std::wstring& io, const ext4_image& image) {
    auto windows = std::make_unique<windows_olvex>(sb, io);
    if (windows->ready()) {
        EXPECT_TRUE(windows->share_as_e(image.path(L"")));
    }
    return windows;
}

// `job/a` has another name `keep/b`: the job leaves keep/b as it was, tells why, exits 1; the
// job's own file c leaves nothing on the image.
TEST_F(hard_links_test, ANameOutsideTheChosenFolderKeepsTheContentAndIsTold) {
    ext4_image image(sb);
    if (!image.mounted()) GTEST_SKIP() << image.failure();
    auto windows = windows_on(sb, io_, image);
    const std::string kept_marker = "OBLIVAR-KEPT-3f81c2-", wiped_marker = "OBLIVAR-WIPED-b2d94e-";
    for (const build& b : builds(windows, [&](const args& a) { return olvex(a); })) {
        SCOPED_TRACE(b.name);
        const std::wstring job = image.path(std::wstring(L"job-") + vandel::from_os_bytes(b.name));
        const std::wstring keep = image.path(std::wstring(L"keep-") + vandel::from_os_bytes(b.name));
        make_dirs(job);
        make_dirs(keep);
        const std::string content = pattern_bytes(256 << 10, kept_marker);
        write_bytes(job + L"/a", content);
        write_bytes(job + L"/c", pattern_bytes(256 << 10, wiped_marker));
        ASSERT_EQ(chmod(vandel::to_os_bytes(job + L"/a").c_str(), 0640), 0);
        ASSERT_TRUE(make_hard_link(keep + L"/b", job + L"/a"));
        sync_volume(image.path(L""));

        const program_result run = b.run({L"--wipe=file", L"-k", L"--scheme=zero", b.path(job)});
        EXPECT_EQ(run.exit_code, 1) << run.output;
        EXPECT_TRUE(holds(run.output, L"a ... WARN\n" + left_whole)) << run.output;
        EXPECT_TRUE(holds(run.output, L"Warning: Not all items can be fully wiped")) << run.output;
        EXPECT_TRUE(holds(run.output, L"WARNING: Some tasks were not completely successful")) << run.output;
        EXPECT_FALSE(holds(run.output, L"All Done OK")) << run.output;
        EXPECT_FALSE(path_exists(job));
        EXPECT_EQ(read_bytes(keep + L"/b"), content);
        EXPECT_EQ(mode_of(keep + L"/b"), static_cast<mode_t>(S_IFREG | 0640));
    }
    windows.reset();  // its Wine server gone first, nothing holds the volume
    image.release();
    EXPECT_EQ(image.scan(wiped_marker), 0u);
    EXPECT_GE(image.scan(kept_marker), (256u << 10) / kept_marker.size() * kept_marker.size());
}

// Every name of a file in the job (two in the chosen folder, one given beside it, and given again
// through a wildcard): nothing of it is left on the image, and the job is done with no warning.
TEST_F(hard_links_test, AFileWithAllItsNamesInTheJobLeavesNothingOnTheImage) {
    ext4_image image(sb);
    if (!image.mounted()) GTEST_SKIP() << image.failure();
    auto windows = windows_on(sb, io_, image);
    const std::string marker = "OBLIVAR-ALLIN-71e5aa-";
    for (const build& b : builds(windows, [&](const args& a) { return olvex(a); })) {
        SCOPED_TRACE(b.name);
        const std::wstring job = image.path(std::wstring(L"job-") + vandel::from_os_bytes(b.name));
        const std::wstring more = image.path(std::wstring(L"more-") + vandel::from_os_bytes(b.name));
        make_dirs(job + L"/sub");
        make_dirs(more);
        write_bytes(job + L"/a", pattern_bytes(512 << 10, marker));
        ASSERT_TRUE(make_hard_link(job + L"/sub/b", job + L"/a"));
        ASSERT_TRUE(make_hard_link(more + L"/c", job + L"/a"));
        sync_volume(image.path(L""));

        const program_result run = b.run(
            {L"--wipe=file", L"-k", L"--scheme=zero", b.path(job), b.path(more + L"/c"), b.path(more + L"/c*")});
        expect_done(b, run);
        EXPECT_FALSE(path_exists(job));
        EXPECT_TRUE(list_tree(more).empty());
    }
    windows.reset();  // its Wine server gone first, nothing holds the volume
    image.release();
    EXPECT_EQ(image.scan(marker), 0u);
}

// git hard-links the objects of a local clone to its source's: wiping the clone must leave the
// source repository whole.
TEST_F(hard_links_test, AWipedLocalGitCloneLeavesItsSourceWhole) {
    if (access("/usr/bin/git", X_OK) != 0) GTEST_SKIP() << "git is not installed (Debian package git)";
    ext4_image image(sb);
    if (!image.mounted()) GTEST_SKIP() << image.failure();
    const std::wstring src = image.path(L"src"), clone = image.path(L"clone");
    make_dirs(src);
    write_bytes(src + L"/notes.txt", pattern_bytes(100000, "OBLIVAR-GIT-SOURCE-"));
    write_bytes(src + L"/readme", "read me\n");
    const std::string git = "git -c user.name=t -c user.email=t@example.invalid -c init.defaultBranch=main ";
    ASSERT_TRUE(run_quietly(git + "-C " + shell_quoted(src) + " init -q && " + git + "-C " + shell_quoted(src) +
                            " add . && " + git + "-C " + shell_quoted(src) + " commit -q -m first && " + git +
                            "-C " + shell_quoted(src) + " gc -q"));
    ASSERT_TRUE(run_quietly(git + "clone -q " + shell_quoted(src) + " " + shell_quoted(clone)));
    ASSERT_TRUE(run_quietly("test -n \"$(find " + shell_quoted(clone + L"/.git/objects") + " -type f -links +1)\""))
        << "the clone shares no object with its source";
    sync_volume(image.path(L""));

    const program_result run = olvex({L"--wipe=file", L"-k", L"--scheme=zero", clone});
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_TRUE(holds(run.output, left_whole)) << run.output;
    EXPECT_FALSE(path_exists(clone));
    EXPECT_TRUE(run_quietly(git + "-C " + shell_quoted(src) + " fsck --full --strict")) << "the source is broken";
    EXPECT_TRUE(run_quietly(git + "-C " + shell_quoted(src) + " diff --quiet HEAD"));
    EXPECT_EQ(read_bytes(src + L"/notes.txt"), pattern_bytes(100000, "OBLIVAR-GIT-SOURCE-"));
}

}  // namespace
}  // namespace oblivar::test
