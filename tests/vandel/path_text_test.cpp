// The pure path-text functions under both styles, on every build.
#include "vandel/files.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <utility>

namespace {

using vandel::path_style;
// Short names for the two styles, so each row states which rules it is read under.
constexpr path_style win = path_style::windows;
constexpr path_style posix = path_style::posix;

// Builds n copies of one character, for names long enough to cross the length limit.
std::wstring repeat(wchar_t c, size_t n) { return std::wstring(n, c); }

// On Windows, normalize_path trims surrounding spaces, turns '/' into '\' and collapses doubled
// separators but keeps a leading pair. Past the length limit it adds the "\\?\" prefix, or
// "\\?\UNC\" for a share. A relative path is never prefixed, however long, and a path that already
// has "\\?\" or "\\.\" keeps its doubled separators and trailing space. Under POSIX only doubled
// '/' collapse; spaces and backslashes stay.
TEST(PathText, Normalize) {
    // Dropping one unit gives 260, which the next rows show staying unprefixed.
    const std::wstring long_tail = repeat(L'a', 258);  // "C:\" + 258 = 261 units
    struct row {
        path_style style;
        std::wstring in, out;
    } rows[] = {
        {win, L"  C:/a//b/  ", L"C:\\a\\b\\"},
        {win, L"\\\\server\\share", L"\\\\server\\share"},
        {win, L"//server//share", L"\\\\server\\share"},
        {win, L"//?/C:/x", L"\\\\?\\C:\\x"},
        {win, L"\\\\?\\C:\\a\\\\b", L"\\\\?\\C:\\a\\\\b"},
        {win, L"C:\\" + long_tail, L"\\\\?\\C:\\" + long_tail},
        {win, L"C:\\" + long_tail.substr(1), L"C:\\" + long_tail.substr(1)},
        {win, repeat(L'r', 300), repeat(L'r', 300)},
        {win, L"\\\\srv\\sh\\" + long_tail, L"\\\\?\\UNC\\srv\\sh\\" + long_tail},
        // A prefixed path is taken literally by the system: its dots are resolved first.
        {win, L"C:\\x\\..\\" + long_tail + L"\\.\\y", L"\\\\?\\C:\\" + long_tail + L"\\y"},
        {win, L"\\\\.\\" + long_tail, L"\\\\.\\" + long_tail},
        // A long path names what its short form would; a prefixed one is taken as written.
        {win, L"C:\\" + long_tail + L"\\dir.\\a. ", L"\\\\?\\C:\\" + long_tail + L"\\dir\\a"},
        {win, L" \\\\?\\C:\\t\\report.pdf ", L"\\\\?\\C:\\t\\report.pdf "},
        {posix, L"  /a//b/  ", L"  /a/b/  "},
        {posix, L"a\\\\b", L"a\\\\b"},
        {posix, L"/" + long_tail + L"/" + long_tail, L"/" + long_tail + L"/" + long_tail},
        {posix, L"\\\\?\\C:\\x", L"\\\\?\\C:\\x"},
    };
    // The message narrows each unit to a char, which is enough for these ASCII rows.
    for (const auto& r : rows) EXPECT_EQ(vandel::normalize_path(r.in, r.style), r.out) << std::string(r.in.begin(), r.in.end());
}

// What the system reads a path as, the form it takes as written, and how that form is shown.
TEST(PathText, NamesAsReadAndAsWritten) {
    // trimmed is what the system reads: trailing dots and spaces dropped from names, with
    // separators and dot components left as written. verbatim is the prefixed form:
    // "C:/a/./b/../c." has its dots resolved and slashes turned, then keeps the final dot, giving
    // "\\?\C:\a\c.".
    struct row {
        path_style style;
        std::wstring in, trimmed, verbatim;
    } rows[] = {
        {win, L"C:\\t\\dir.", L"C:\\t\\dir", L"\\\\?\\C:\\t\\dir."},
        {win, L"C:\\t\\dir.\\a.txt. ", L"C:\\t\\dir\\a.txt", L"\\\\?\\C:\\t\\dir.\\a.txt. "},
        {win, L"C:\\t\\dir..\\x", L"C:\\t\\dir.\\x", L"\\\\?\\C:\\t\\dir..\\x"},
        {win, L"C:\\t\\dir. \\x ", L"C:\\t\\dir. \\x", L"\\\\?\\C:\\t\\dir. \\x "},
        {win, L"C:\\t\\dir.\\", L"C:\\t\\dir\\", L"\\\\?\\C:\\t\\dir.\\"},
        {win, L"C:/a/./b/../c.", L"C:/a/./b/../c", L"\\\\?\\C:\\a\\c."},
        {win, L"C:\\t\\...", L"C:\\t\\", L"\\\\?\\C:\\t\\..."},
        {win, L"\\\\srv\\sh\\x. ", L"\\\\srv\\sh\\x", L"\\\\?\\UNC\\srv\\sh\\x. "},
        {win, L"\\\\?\\C:\\x.", L"\\\\?\\C:\\x.", L"\\\\?\\C:\\x."},
        {win, L"\\\\.\\C:", L"\\\\.\\C:", L"\\\\.\\C:"},
        {win, L"report.", L"report", L"report."},
        {win, L"C:", L"C:", L"C:"},
        {posix, L"/t/dir. /a.", L"/t/dir. /a.", L"/t/dir. /a."},
        {posix, L"\\\\?\\C:\\x.", L"\\\\?\\C:\\x.", L"\\\\?\\C:\\x."},
    };
    // The trace labels both checks with the input row.
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.in.begin(), r.in.end()));
        EXPECT_EQ(vandel::trim_names(r.in, r.style), r.trimmed);
        EXPECT_EQ(vandel::verbatim_path(r.in, r.style), r.verbatim);
    }
    // Shown without the prefix where a user writes the path so; any other path as it is.
    const std::pair<std::wstring, std::wstring> shown[] = {
        {L"\\\\?\\C:\\t\\dir.\\", L"C:\\t\\dir.\\"},
        {L"//?/c:/x", L"c:/x"},
        {L"\\\\?\\UNC\\srv\\sh\\x. ", L"\\\\srv\\sh\\x. "},
        {L"\\\\?\\Volume{1}\\x", L"\\\\?\\Volume{1}\\x"},
        {L"\\\\.\\C:", L"\\\\.\\C:"},
        {L"C:\\x", L"C:\\x"},
    };
    // Under POSIX plain_path returns any input unchanged. Under Windows it strips the prefix only
    // from a drive path or a share, writing the share back as "\\srv". A volume path and a device
    // path are kept whole.
    for (const auto& [in, out] : shown) {
        EXPECT_EQ(vandel::plain_path(in, win), out);
        EXPECT_EQ(vandel::plain_path(in, posix), in);
    }
}

// A drive counts as a root with or without its separator, and a share with or without its trailing
// one; so do a bare "\\?\" and a single "\". Empty text and drive-relative "C:x" are not roots.
TEST(PathText, Roots) {
    const std::pair<const wchar_t*, bool> windows[] = {
        {L"C:", true},          {L"C:\\", true},         {L"C:\\x", false},          {L"\\\\srv\\sh", true},
        {L"\\\\srv\\sh\\", true}, {L"\\\\srv\\sh\\x", false}, {L"\\\\?\\C:\\", true}, {L"\\\\?\\C:", true},
        {L"\\\\?\\", true},      {L"\\\\?\\C:\\x", false},    {L"\\", true},            {L"x", false},
        {L"", false},           {L"C:x", false},
    };
    for (const auto& [path, root] : windows)
        EXPECT_EQ(vandel::is_root_path(path, win), root) << std::string(path, path + std::wcslen(path));
    // Under POSIX both "/" and "//" are roots, and a drive letter is just a relative name.
    const std::pair<const wchar_t*, bool> posix_rows[] = {
        {L"/", true}, {L"//", true}, {L"/a", false}, {L"a", false}, {L"C:", false}};
    for (const auto& [path, root] : posix_rows)
        EXPECT_EQ(vandel::is_root_path(path, posix), root) << std::string(path, path + std::wcslen(path));
}

// The share form is recognised plain, with forward slashes, after "\\?\UNC" in either case, after
// "\\.\UNC" and after "//?/UNC/". "\\?\UNCx" is refused, so UNC must be a whole component.
TEST(PathText, UncForms) {
    const std::pair<const wchar_t*, bool> rows[] = {
        {L"\\\\server\\share\\a.txt", true},
        {L"//server/share/a.txt", true},
        {L"\\\\?\\UNC\\server\\share\\a.txt", true},
        {L"\\\\?\\unc\\server\\share\\a.txt", true},
        {L"\\\\.\\UNC\\server\\share\\a.txt", true},
        {L"//?/UNC/server/share/a.txt", true},
        {L"C:\\share\\a.txt", false},
        {L"\\\\?\\C:\\share\\a.txt", false},
        {L"\\\\?\\UNCx\\a.txt", false},
        {L"\\\\.\\C:", false},
        {L"\\share\\a.txt", false},
        {L"a.txt", false},
    };
    for (const auto& [path, unc] : rows) {
        EXPECT_EQ(vandel::is_unc_path(path, win), unc) << std::string(path, path + std::wcslen(path));
        // A POSIX path has no such form: "//server" is a folder of "/".
        EXPECT_FALSE(vandel::is_unc_path(path, posix));
    }
}

// add_trailing_separator appends the style's own separator unless one already ends the text, and
// leaves empty text empty. remove_trailing_separator strips exactly one, so "C:\a\\" keeps one.
// Under POSIX a backslash is no separator, so "a\" gains a '/'.
TEST(PathText, TrailingSeparators) {
    struct row {
        path_style style;
        std::wstring in, added, removed;
    } rows[] = {
        {win, L"a/b", L"a/b/", L"a/b"},
        {win, L"a\\b/c", L"a\\b/c\\", L"a\\b/c"},
        {win, L"name", L"name\\", L"name"},
        {win, L"", L"", L""},
        {win, L"C:\\a\\\\", L"C:\\a\\\\", L"C:\\a\\"},
        {posix, L"a\\b", L"a\\b/", L"a\\b"},
        {posix, L"a/", L"a/", L"a"},
        {posix, L"a\\", L"a\\/", L"a\\"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(vandel::add_trailing_separator(r.in, r.style), r.added);
        EXPECT_EQ(vandel::remove_trailing_separator(r.in, r.style), r.removed);
    }
}

// Empty text is neither absolute nor relative. On Windows "x:y" is read as a drive and so
// absolute, while ".\x:y" is relative, and a leading '/' makes a path absolute. Under POSIX only a
// leading '/' does.
TEST(PathText, AbsoluteAndRelative) {
    struct row {
        path_style style;
        std::wstring in;
        bool absolute, relative;
    } rows[] = {
        {win, L".\\x:y", false, true},  {win, L"x:y", true, false},     {win, L"\\x", true, false},
        {win, L"x", false, true},       {win, L"", false, false},       {win, L"//?/x", true, false},
        {win, L"/x", true, false},      {posix, L"/x", true, false},    {posix, L"C:\\x", false, true},
        {posix, L"\\x", false, true},   {posix, L"", false, false},     {posix, L"./x", false, true},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(vandel::is_absolute_path(r.in, r.style), r.absolute) << std::string(r.in.begin(), r.in.end());
        EXPECT_EQ(vandel::is_relative_path(r.in, r.style), r.relative) << std::string(r.in.begin(), r.in.end());
    }
}

// The extension starts at the last dot and the name stops before it; the folder keeps its trailing
// separator. ".x" yields an empty name and the extension ".x".
TEST(PathText, Decompose) {
    struct row {
        path_style style;
        std::wstring in, folder, name, ext;
    } rows[] = {
        {win, L"C:\\a\\b.tar.gz", L"C:\\a\\", L"b.tar", L".gz"},
        {win, L"C:\\a/b", L"C:\\a/", L"b", L"<none>"},
        {win, L"C:\\a\\", L"C:\\a\\", L"", L"<none>"},
        {win, L".x", L"<none>", L"", L".x"},
        {posix, L"/a\\b.c", L"/", L"a\\b", L".c"},
        {posix, L"dir/ x.y ", L"dir/", L" x", L".y "},
    };
    for (const auto& r : rows) {
        std::wstring folder = L"<none>", name, ext = L"<none>";
        vandel::decompose_path(r.in, folder, name, ext, true, r.style);
        EXPECT_EQ(folder, r.folder);
        EXPECT_EQ(name, r.name);
        EXPECT_EQ(ext, r.ext);
    }
    // With true the name keeps its extension; with false it drops it. A path ending in a separator
    // has an empty name.
    EXPECT_EQ(vandel::file_name_part(L"C:\\a\\b.tar.gz", true, win), L"b.tar.gz");
    EXPECT_EQ(vandel::file_name_part(L"C:\\a\\b.tar.gz", false, win), L"b.tar");
    EXPECT_EQ(vandel::file_name_part(L"C:\\a\\", true, win), L"");
    // directory_part also takes narrow text. Under POSIX it cuts at the last '/', so the backslash
    // in "y\z" stays in the name.
    EXPECT_EQ(vandel::directory_part(L"name", win), L"");
    EXPECT_EQ(vandel::directory_part(std::string("/x/y\\z"), posix), "/x/");
    EXPECT_EQ(vandel::directory_part(std::string("c:\\x\\y"), win), "c:\\x\\");

    // With no folder in the path, split_path leaves the folder output as it was.
    std::wstring folder = L"kept", name;
    vandel::split_path(L"file.txt", folder, name, win);
    EXPECT_EQ(folder, L"kept");
    EXPECT_EQ(name, L"file.txt");
}

// resolve_path joins a relative path to an absolute base and folds "." and "..". It returns the
// path unchanged when the base is relative or the result would stay relative, and ".." stops at a
// drive, a share or a prefixed share. An absolute path on another drive ignores the base, and a
// doubled separator before ".." still removes one name. Under POSIX, names that only begin with a
// space and a dot are ordinary.
TEST(PathText, Resolve) {
    struct row {
        path_style style;
        std::wstring path, base, out;
    } rows[] = {
        {win, L"..\\zy-langs\\", L"C:\\p\\zy-bin\\", L"C:\\p\\zy-langs\\"},
        {win, L"a\\.\\b", L"C:\\", L"C:\\a\\b"},
        {win, L"..\\x", L"", L"..\\x"},                 // would leave a relative path: unchanged
        {win, L"a\\..\\..\\x", L"", L"a\\..\\..\\x"},
        {win, L"x", L"rel\\base", L"x"},                // a relative base: unchanged
        {win, L"", L"C:\\", L""},
        {win, L"C:\\..\\..\\x", L"", L"C:\\x"},         // never above a root
        {win, L"\\\\srv\\share\\..\\x", L"", L"\\\\srv\\share\\x"},
        {win, L"\\\\?\\UNC\\srv\\share\\a\\..\\..\\x", L"", L"\\\\?\\UNC\\srv\\share\\x"},
        {win, L"\\\\?\\C:\\..\\x", L"", L"\\\\?\\C:\\x"},
        {win, L"\\..\\x", L"", L"\\x"},
        {win, L"a\\b\\..", L"C:\\", L"C:\\a\\b\\.."},  // a final ".." is a plain component
        {win, L"a..\\...\\.b\\", L"C:\\", L"C:\\a..\\...\\.b\\"},  // only exact "." and ".."
        {win, L"a\\\\..\\b", L"C:\\", L"C:\\b"},
        {win, L"D:\\y", L"C:\\x", L"D:\\y"},
        {posix, L"../x", L"/r/s", L"/r/x"},
        {posix, L"../../../x", L"/r", L"/x"},
        {posix, L"a\\..\\b", L"/r", L"/r/a\\..\\b"},  // a backslash is an ordinary character
        {posix, L" ./ ../x", L"/r", L"/r/ ./ ../x"},
        {posix, L"x", L"rel", L"x"},
        {posix, L"../x", L"", L"../x"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(vandel::resolve_path(r.path, r.base, r.style), r.out) << std::string(r.path.begin(), r.path.end());
}

// On Windows a leading run of separators shrinks to the pair a share needs, and every other run to
// one; under POSIX a lone "/" is left as it is.
TEST(PathText, CollapseKeepsALeadingPair) {
    EXPECT_EQ(vandel::collapse_separators(L"\\\\\\a\\\\\\b", L'\\', win), L"\\\\a\\b");
    EXPECT_EQ(vandel::collapse_separators(L"C:\\\\a", L'\\', win), L"C:\\a");
    EXPECT_EQ(vandel::collapse_separators(L"/", L'/', posix), L"/");
}

}  // namespace
