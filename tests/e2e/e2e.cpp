/*
 * Helpers shared by the end-to-end tests. Output is searched in UTF-8. The expectations for a
 * finished job accept either the plain "All Done OK" ending or the ending olvex prints under Wine,
 * chosen by running_under_wine. The e2e_test fixture starts olvex or olvex_images from the test
 * binary's folder, passing each run the io folder made in SetUp. It also builds marker-filled
 * trees inside the sandbox.
 */
#include "tests/e2e/e2e.h"
#include "tests/support/wine.h"

#ifndef _WIN32
#include "vandel/os_text.h"

#include <sys/stat.h>
#endif

namespace oblivar::test {

// Each search resumes after the end of the last match, so overlaps are not counted: "aa" occurs
// once in "aaa".
size_t count_of(const std::string& output, const std::wstring& text) {
    const std::string t = utf8(text);
    size_t n = 0;
    for (size_t at = output.find(t); at != std::string::npos; at = output.find(t, at + t.size())) ++n;
    return n;
}

// Exit 1 with the Wine notice and the unconfirmed ending, and neither the partly-done ending nor
// the plain success text.
void expect_told_under_wine(const program_result& run) {
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_TRUE(holds(run.output, wine_told)) << run.output;
    EXPECT_TRUE(holds(run.output, unconfirmed_ending)) << run.output;
    EXPECT_FALSE(holds(run.output, partly_ending)) << run.output;
    EXPECT_FALSE(holds(run.output, L"All Done OK")) << run.output;
}

// Only a job that wrote something gets the Wine warning, so a job that wrote nothing exits 0 even
// there.
int done_exit_code(bool wrote) { return wrote && running_under_wine() ? 1 : 0; }

std::wstring done_ending() {
    return running_under_wine() ? unconfirmed_ending : L"FINISHED: All Done OK";
}

void expect_done(const program_result& run) {
    if (running_under_wine()) {
        expect_told_under_wine(run);
        return;
    }
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(holds(run.output, L"FINISHED: All Done OK")) << run.output;
}

// Made before each test; every run gets it through run_program, and remaining() in the job tests
// skips it.
void e2e_test::SetUp() {
    io_ = sb.path(L"io");
    make_dirs(io_);
}

// Arguments starting with '-' are options; their values are written joined as "--name=value", so
// only bare paths are checked.
program_result e2e_test::olvex(const args& arguments, const std::string& input) {
    // The real program acts on whatever it is given: every path must be the test's own.
    for (const auto& a : arguments)
        if (!a.empty() && a[0] != L'-') sb.require_inside(a);
    return run_program(own_folder() + OLVEX_PROGRAM, arguments, input, io_);
}

program_result e2e_test::olvex_at_prompt(const args& arguments, const std::function<void()>& at_prompt,
                                         const std::string& answer) {
    for (const auto& a : arguments)
        if (!a.empty() && a[0] != L'-') sb.require_inside(a);
    // The answer is typed only after olvex has printed this prompt and at_prompt has run.
    return run_program_at_prompt(own_folder() + OLVEX_PROGRAM, arguments, "Start now? [y/n]: ", at_prompt, answer, io_);
}

std::wstring e2e_test::images_program() const { return own_folder() + OLVEX_IMAGES_PROGRAM; }

// The driver's own options come first after the sandbox root, then "--" ends them and olvex's
// arguments follow. For example, {"--volume=V"} and {"--wipe=file"} give {"--sandbox=R",
// "--volume=V", "--", "--wipe=file"}.
args e2e_test::images_arguments(const args& driver, const args& arguments) const {
    args all{L"--sandbox=" + sb.root()};
    all.insert(all.end(), driver.begin(), driver.end());
    all.push_back(L"--");
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
}

program_result e2e_test::olvex_images(const args& driver, const args& arguments, const std::string& input) {
    return run_program(images_program(), images_arguments(driver, arguments), input, io_);
}

std::wstring e2e_test::copy_program(const std::wstring& rel) {
    const std::wstring original = own_folder() + OLVEX_PROGRAM;
    // Keeps the program's file name: everything after the last '/' or '\\', or the whole path if
    // there is neither.
    const std::wstring copy = sb.path(rel) + native_separator() + original.substr(original.find_last_of(L"/\\") + 1);
    make_dirs(sb.path(rel));
    write_bytes(copy, read_bytes(original));
#ifndef _WIN32
    // write_bytes makes a plain file, so the copy needs the execute bits to be run.
    chmod(vandel::to_os_bytes(copy).c_str(), 0755);
#endif
    return copy;
}

void e2e_test::make_file(const std::wstring& rel, size_t size) {
    const std::wstring path = sb.path(rel);
    make_dirs(path.substr(0, path.find_last_of(native_separator())));
    // Every file holds the same repeating marker, so tests can compare its bytes with
    // pattern_bytes after a run.
    write_bytes(path, pattern_bytes(size, "OBLIVAR-MARKER-"));
}

std::wstring e2e_test::make_tree() {
    // Sizes from 0 to 70000 bytes, in two nested levels, plus a folder with nothing in it.
    make_file(L"t/a.txt", 5000);
    make_file(L"t/b.dat", 100);
    make_file(L"t/sub/c.txt", 70000);
    make_file(L"t/sub/deeper/d.txt", 1);
    make_file(L"t/sub/deeper/e.bin", 0);
    make_dirs(sb.path(L"t/empty"));
    return sb.path(L"t");
}

}  // namespace oblivar::test
