// The translation table: the language-file grammar and its errors, fallback and lookup, plural
// texts, loading a folder, the translators' report, and use from several threads.
#include "services/interlang.h"

#include "tests/support/child.h"
#include "tests/support/sandbox.h"
#include "vandel/files.h"
#include "vandel/convert.h"
#include "vandel/memory_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace olvex {
namespace {

using namespace oblivar::test;

// Parses text (UTF-8) into the table in its own update; returns the error line, 0 for success.
int parse(interlang& table, const std::string& text) {
    // The stream is built from the string's data and size rather than as a C string, so the zero
    // bytes of the UTF-16 input in the encodings test reach the parser.
    vandel::memory_stream s(text.data(), static_cast<int64_t>(text.size()));
    // The scope begins an update here and ends it on leaving, even when the parser throws, so a
    // failed parse never leaves the table locked for later calls.
    interlang::update_scope update(table);
    int line = 0;
    // The parser sets line to the line it stopped at, and parse returns it only on failure; an
    // empty text comes back as -1 because there is no encoding to detect.
    return table.parse_language_file(s, line) ? 0 : line;
}

// Language codes are lower-cased ("EN" becomes en) but keys keep their case, so WIPE_FILES and
// wipe_files are two keys; continuation lines are trimmed and joined with one space, and a comment
// line between them is skipped.
TEST(interlang, grammar) {
    interlang t;
    EXPECT_EQ(parse(t,
                    "# comment\n"
                    "KEY: WIPE_FILES\n"
                    "LANG: EN\n"
                    "TEXT: Wipe\n"
                    "   the\r\n"
                    "// a comment does not end the text\n"
                    "files\n"
                    "LANG: de\n"
                    "TEXT:Dateien   \n"
                    "KEY: wipe_files\n"
                    "LANG: en\n"
                    "TEXT: lower\\x41\\x4\\%\\\\\n"
                    "\n"),
              0);
    EXPECT_EQ(t.translate(L"WIPE_FILES", L"en"), L"Wipe the files");
    EXPECT_EQ(t.translate(L"WIPE_FILES", L"de"), L"Dateien");
    // Only a two-digit \x escape is decoded (\x41 becomes A); \x4, \% and a doubled backslash stay
    // exactly as written.
    EXPECT_EQ(t.translate(L"wipe_files", L"en"), L"lowerA\\x4\\%\\\\");
    std::vector<std::wstring> codes;
    // Codes come back once each, in the order they first appear: en, then de, although en occurs
    // under both keys.
    EXPECT_EQ(t.languages(codes), 2);
    EXPECT_EQ(codes, (std::vector<std::wstring>{L"en", L"de"}));
}

TEST(interlang, syntax_errors_name_their_line) {
    const std::pair<std::string, int> rows[] = {
        {"KEY: A\nKEY: B\nLANG: en\nTEXT: x\n", 2},              // a key still pending
        {"KEY: A\nLANG: en\nTEXT: x\nTEXT: y\n", 4},             // two texts under one language
        {"TEXT: x\nKEY: A\nLANG: en\n", 2},                      // a text before any key
        {"TEXT: x\n", 1},                                        // ... stored at the last line
        {"KEY: A\nLANG: en\nmore\nTEXT: x\n", 3},                // continuing a LANG line
        {"stray\nKEY: A\n", 1},                                  // continuing nothing
        {"", -1},                                                // no encoding to detect
    };
    for (const auto& [text, line] : rows) {
        interlang t;
        EXPECT_EQ(parse(t, text), line) << text;
    }
    // Texts stored before the error stay.
    interlang t;
    EXPECT_EQ(parse(t, "KEY: A\nLANG: en\nTEXT: a\nKEY: B\nKEY: C\n"), 5);
    EXPECT_EQ(t.translate(L"A"), L"a");
}

TEST(interlang, encodings) {
    // UTF-16 LE with a byte-order mark, CR LF line ends.
    std::string utf16 = "\xFF\xFE";
    // Appending a zero after each byte turns this Latin-1 text into UTF-16 LE: byte 0xE9 becomes
    // the code unit 0x00E9, é.
    for (char c : std::string("KEY: K\r\nLANG: fr\r\nTEXT: \xE9t\xE9\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    interlang t;
    EXPECT_EQ(parse(t, utf16), 0);
    EXPECT_EQ(t.translate(L"K", L"fr"), L"\u00E9t\u00E9");
    // A second parse adds to the same table, so key K now holds both fr and ru texts.
    EXPECT_EQ(parse(t, "KEY: K\nLANG: ru\nTEXT: \xD0\x94\xD0\xB0\n"), 0);  // UTF-8 without a mark
    EXPECT_EQ(t.translate(L"K", L"ru"), L"\u0414\u0430");
}

TEST(interlang, states_and_misuse) {
    interlang t;
    EXPECT_EQ(t.state(), interlang::empty);
    EXPECT_EQ(t.translate(L"KEY"), L"KEY");
    EXPECT_EQ(t.current_language(), L"");
    std::wstring report = L"kept";
    // An empty table reports success and leaves the caller's string as it was, unlike a ready
    // table with no texts.
    EXPECT_TRUE(t.translation_report(report, 0));
    EXPECT_EQ(report, L"kept");
    EXPECT_THROW(t.end_update(), std::logic_error);
    EXPECT_THROW(t.store_text(L"x"), std::logic_error);

    t.begin_update();
    EXPECT_THROW(t.begin_update(), std::logic_error);
    // Reading on the thread that holds the update throws instead of waiting for itself.
    EXPECT_THROW(t.translate(L"KEY"), std::logic_error);
    EXPECT_THROW(t.store_text(L"x"), std::logic_error);  // no working key and language
    std::vector<std::wstring> codes{L"x"};
    EXPECT_THROW(t.languages(codes), std::logic_error);
    // languages empties the vector before it throws.
    EXPECT_TRUE(codes.empty());
    t.end_update();
    // The table is ready even though nothing was stored; translation_report then fails, as the
    // report test shows.
    EXPECT_EQ(t.state(), interlang::ready);
}

TEST(interlang, fallback_and_current_language) {
    interlang t;
    ASSERT_EQ(parse(t, "KEY: BOTH\nLANG: de\nTEXT: beide\nLANG: en\nTEXT: both\n"
                       "KEY: EN_ONLY\nLANG: en\nTEXT: english\n"
                       "KEY: DE_ONLY\nLANG: de\nTEXT: deutsch\n"
                       "KEY: COUNT_1\nLANG: en\nTEXT: %1 file\n"
                       "KEY: COUNT_N\nLANG: en\nTEXT: %1 files, %1 in all\n"),
              0);
    t.begin_update();
    // Codes are trimmed and lower-cased, so "FR " is looked up as fr.
    t.set_languages(L"FR ", L"en");
    t.end_update();
    EXPECT_EQ(t.current_language(), L"en");  // no French texts: the primary language

    t.begin_update();
    t.set_languages(L"De", L"en");
    t.end_update();
    EXPECT_EQ(t.current_language(), L"de");
    EXPECT_EQ(t.current_language_narrow(), "de");
    EXPECT_TRUE(t.has_language(L"de"));
    // has_language compares exactly: only the stored lower-case code matches, and an empty code
    // never does.
    EXPECT_FALSE(t.has_language(L"DE"));
    EXPECT_FALSE(t.has_language(L""));

    EXPECT_EQ(t.translate(L"BOTH"), L"beide");
    EXPECT_EQ(t.translate(L"EN_ONLY"), L"english");      // from the primary language
    // Neither the asked language nor the primary one has a text for DE_ONLY, so the key comes
    // back.
    EXPECT_EQ(t.translate(L"DE_ONLY", L"en"), L"DE_ONLY");  // the key itself
    EXPECT_EQ(t.translate(L"MISSING"), L"MISSING");

    std::wstring out = L"x";
    // Each mode overwrites out: fallback_key writes the key, fallback_none an empty string, and
    // both return false; fallback_primary returns true because it found the English text.
    EXPECT_FALSE(t.lookup(L"de", L"EN_ONLY", interlang::fallback_key, &out));
    EXPECT_EQ(out, L"EN_ONLY");
    EXPECT_FALSE(t.lookup(L"de", L"EN_ONLY", interlang::fallback_none, &out));
    EXPECT_EQ(out, L"");
    EXPECT_TRUE(t.lookup(L"de", L"EN_ONLY", interlang::fallback_primary, &out));
    EXPECT_EQ(out, L"english");

    // A count of exactly 1 picks the first key; any other count, 0 and negatives included, picks
    // the second, and every %1 becomes the count in decimal with its sign.
    EXPECT_EQ(t.translate_count(L"COUNT_1", L"COUNT_N", 1, L"en"), L"1 file");
    EXPECT_EQ(t.translate_count(L"COUNT_1", L"COUNT_N", 0, L"en"), L"0 files, 0 in all");
    EXPECT_EQ(t.translate_count(L"COUNT_1", L"COUNT_N", -3, L"en"), L"-3 files, -3 in all");
    // translate_arg puts the given string in place of %1.
    EXPECT_EQ(t.translate_arg(L"COUNT_1", L"one", L"en"), L"one file");
}

// A language file from before a text had its form for one keeps to its own words for one.
TEST(interlang, count_without_a_form_for_one) {
    interlang t;
    ASSERT_EQ(parse(t, "KEY: ITEM_1\nLANG: en\nTEXT: %1 item\nLANG: fr\nTEXT: %1 objet\n"
                       "KEY: ITEM_N\nLANG: en\nTEXT: %1 items\nLANG: de\nTEXT: %1 Dinge\nLANG: fr\nTEXT: %1 objets\n"
                       "KEY: FILE_1\nLANG: en\nTEXT: %1 file\n"
                       "KEY: FILE_N\nLANG: en\nTEXT: %1 files\n"),
              0);
    t.begin_update();
    t.set_languages(L"de", L"en");
    t.end_update();
    // German has only the plural ITEM_N, so it is used for one as well (1 Dinge) rather than the
    // English singular; French, having both, keeps its own form for one.
    EXPECT_EQ(t.translate_count(L"ITEM_1", L"ITEM_N", 1), L"1 Dinge");
    EXPECT_EQ(t.translate_count(L"ITEM_1", L"ITEM_N", 2), L"2 Dinge");
    EXPECT_EQ(t.translate_count(L"ITEM_1", L"ITEM_N", 1, L"fr"), L"1 objet");
    EXPECT_EQ(t.translate_count(L"ITEM_1", L"ITEM_N", 5, L"fr"), L"5 objets");
    EXPECT_EQ(t.translate_count(L"ITEM_1", L"ITEM_N", 1, L"en"), L"1 item");
    // Neither form: the primary language's, as for any text.
    EXPECT_EQ(t.translate_count(L"FILE_1", L"FILE_N", 1), L"1 file");
    EXPECT_EQ(t.translate_count(L"FILE_1", L"FILE_N", 2), L"2 files");
    // Neither key exists in any language, so the singular key itself comes back, with nothing
    // substituted.
    EXPECT_EQ(t.translate_count(L"NONE_1", L"NONE_N", 1), L"NONE_1");
}

TEST(interlang, report) {
    interlang t;
    t.begin_update();
    t.end_update();
    std::wstring report;
    // A ready table with no texts fails and writes an error text in place of the report.
    EXPECT_FALSE(t.translation_report(report, 0));
    EXPECT_EQ(report, L"ERROR: Data does not contain any translations\n\n");

    ASSERT_EQ(parse(t, "KEY: A\nLANG: en\nTEXT: a\nLANG: de\nTEXT: a-de\n"), 0);
    // Each call replaces the report rather than appending; 100 limits the items listed, and no
    // item is missing here, so the call succeeds.
    EXPECT_TRUE(t.translation_report(report, 100));
    EXPECT_EQ(report,
              L"NEW TRANSLATION KEYS\nThese need to be added to languages indicated...\n\n(None - all OK)\n\n"
              L"\nOBSOLETE KEYS\nThese are no longer present in the primary language,\n"
              L"and can be safely removed from other language files...\n\n(None - all OK)\n\n");

    // This second parse adds B (en only), C (de only) and D (en and fr), so fr is now a third
    // language against which A, B and D are checked.
    ASSERT_EQ(parse(t, "KEY: B\nLANG: en\nTEXT: b\nKEY: C\nLANG: de\nTEXT: c\nKEY: D\nLANG: en\nTEXT: d\n"
                       "LANG: fr\nTEXT: d-fr\n"),
              0);
    t.begin_update();
    t.set_languages(L"de", L"en");
    t.end_update();
    EXPECT_FALSE(t.translation_report(report, 0));
    // Each key of the primary language that lacks a language is listed under its English text as a
    // comment, with the missing codes in the order the languages first appeared; C has no English
    // text, so it is obsolete. A limit of 0 lists everything.
    EXPECT_EQ(report,
              L"NEW TRANSLATION KEYS\nThese need to be added to languages indicated...\n\n"
              L"# a\nKEY: A\nTEXT: <translation needed for languages: fr>\n\n"
              L"# b\nKEY: B\nTEXT: <translation needed for languages: de fr>\n\n"
              L"# d\nKEY: D\nTEXT: <translation needed for languages: de>\n\n"
              L"\nOBSOLETE KEYS\nThese are no longer present in the primary language,\n"
              L"and can be safely removed from other language files...\n\n"
              L"C\n");
    // With a limit of 2 only A and B fit; the limit covers both sections, so the obsolete list
    // comes out empty, followed by the truncation note.
    EXPECT_FALSE(t.translation_report(report, 2));
    EXPECT_NE(report.find(L"KEY: B\n"), std::wstring::npos);
    EXPECT_EQ(report.find(L"KEY: D\n"), std::wstring::npos);
    EXPECT_NE(report.find(L"(None - all OK)\n\nNOTE. More items were found, but the report was truncated.\n\n"),
              std::wstring::npos);
}

TEST(interlang, loads_a_folder) {
    sandbox sb;
    interlang t;
    // An empty folder is an error and leaves the table empty.
    EXPECT_EQ(load_language_files(sb.root(), t), L"Language File Error\nFailed to load language files.");
    EXPECT_EQ(t.state(), interlang::empty);

    write_bytes(sb.path(L"a.lang.txt"), "KEY: A\nLANG: en\nTEXT: a\n");
    write_bytes(sb.path(L"b.LANG.TXT"), "KEY: B\nLANG: de\nTEXT: b\n");
    write_bytes(sb.path(L"c.lang.txt.bak"), "broken");
    write_bytes(sb.path(L"empty.lang.txt"), "");
    make_dirs(sb.path(L"sub.lang.txt"));
    std::vector<std::wstring> files;
    EXPECT_TRUE(find_language_files(sb.root(), files));
    // Names ending in .lang.txt match in any case; the .bak file and the folder named sub.lang.txt
    // are skipped, leaving a, b and empty.
    EXPECT_EQ(files.size(), 3u);

    // The empty file fails as an empty text does, at line -1, and the error names that file.
    EXPECT_EQ(load_language_files(sb.root(), t),
              L"Language File Error\nThere is a syntax error at line -1 in the following file.\n" +
                  sb.path(L"empty.lang.txt"));
    EXPECT_EQ(t.translate(L"A", L"en"), L"a");  // the other files still loaded
    EXPECT_EQ(t.translate(L"B", L"de"), L"b");

    EXPECT_EQ(load_language_file(sb.path(L"none.lang.txt"), t),
              L"Language File Error\nThe following file could not be opened.\n" + sb.path(L"none.lang.txt"));
    t.begin_update();
    // With an update already open, loading returns a reading-problem message instead of throwing.
    EXPECT_EQ(load_language_file(sb.path(L"a.lang.txt"), t),
              L"Language File Error\nThere was an unexpected problem reading the following file.\n" +
                  sb.path(L"a.lang.txt"));
    EXPECT_EQ(t.state(), interlang::ready);
}

TEST(interlang, shipped_language_files_load_cleanly) {
    interlang t;
    // The shipped files are looked for in zy-langs beside the test program itself.
    EXPECT_EQ(load_language_files(vandel::directory_part(own_program_path()) + L"zy-langs", t), L"");
    EXPECT_TRUE(t.has_language(L"en"));
    std::wstring report;
    // Success means no key is missing from any shipped language and none is obsolete; on failure
    // the report is printed as UTF-8, with '?' for anything that cannot be converted.
    EXPECT_TRUE(t.translation_report(report, 0)) << vandel::to_utf8(report, '?');
}

// Four threads load and read while a fifth switches the language back and forth: no call
// fails, and no reader ever sees a table half updated.
TEST(interlang, several_threads) {
    interlang t;
    ASSERT_EQ(parse(t, "KEY: BOTH\nLANG: en\nTEXT: both\nLANG: de\nTEXT: beide\n"), 0);
    // All five threads spin on go so that their work starts at the same moment.
    std::atomic<bool> go{false};
    std::atomic<int> loaders_done{0};
    std::mutex failures_lock;
    std::vector<std::string> failures;
    const auto fail = [&](const std::string& what) {
        const std::lock_guard<std::mutex> l(failures_lock);
        failures.push_back(what);
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            for (int n = 0; n < 200; ++n) {
                const std::string key = "K" + std::to_string(i) + "_" + std::to_string(n);
                try {
                    // Every key is unique to one thread and one pass, so each parse adds new texts
                    // in an update of its own.
                    if (parse(t, "KEY: " + key + "\nLANG: en\nTEXT: v\nLANG: de\nTEXT: w\n") != 0)
                        fail("the file of " + key + " did not parse");
                    const std::wstring text = t.translate(vandel::from_utf8(key));
                    const std::wstring both = t.translate(L"BOTH");
                    // The switcher may have chosen either language, so both the English and the
                    // German text count as correct.
                    if ((text != L"v" && text != L"w") || (both != L"both" && both != L"beide"))
                        fail(key + " read as " + vandel::to_utf8(text, '?') + ", " + vandel::to_utf8(both, '?'));
                } catch (const std::exception& e) {
                    fail(key + ": " + e.what());
                }
            }
            ++loaders_done;
        });
    threads.emplace_back([&] {
        while (!go) std::this_thread::yield();
        // The switcher runs at least 100 rounds and keeps going until all four loaders are done:
        // even rounds use an explicit update, odd rounds select_languages, and n % 4 alternates de
        // and en on both paths.
        for (int n = 0; loaders_done < 4 || n < 100; ++n) {
            try {
                if (n % 2 == 0) {
                    t.begin_update();
                    t.set_languages(n % 4 == 0 ? L"de" : L"en", L"en");
                    t.end_update();
                } else {
                    t.select_languages(n % 4 == 1 ? L"de" : L"en", L"en");
                }
            } catch (const std::exception& e) {
                fail(std::string("language switch: ") + e.what());
            }
        }
    });
    go = true;
    for (auto& th : threads) th.join();
    // The streamed message is evaluated only when the check fails, so front() is called only on a
    // non-empty vector.
    EXPECT_EQ(failures.size(), 0u) << failures.front();
    // The last key of thread 3 and the first of thread 0 are both there, with texts in both
    // languages.
    EXPECT_EQ(t.translate(L"K3_199", L"en"), L"v");
    EXPECT_EQ(t.translate(L"K0_0", L"de"), L"w");
}

// An update left by a throw is ended on the way out: another thread's reader does not wait for
// it forever.
TEST(interlang, an_update_left_by_a_throw_ends) {
    interlang t;
    ASSERT_EQ(parse(t, "KEY: K\nLANG: en\nTEXT: k\n"), 0);
    EXPECT_THROW(
        {
            interlang::update_scope update(t);
            t.store_text(L"x");  // no working key: throws
        },
        std::logic_error);
    // The reader runs on another thread, where an open update makes it wait instead of throw.
    auto reader = std::async(std::launch::async, [&t] { return t.translate(L"K", L"en"); });
    if (reader.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        t.end_update();  // lets the reader go, so the test ends
        reader.wait();
        FAIL() << "the reader waited for an update nobody would end";
    }
    // The failed update removed nothing: K still reads k.
    EXPECT_EQ(reader.get(), L"k");
    EXPECT_EQ(t.state(), interlang::ready);
}

TEST(interlang, select_languages_changes_only_what_differs) {
    interlang t;
    ASSERT_EQ(parse(t, "KEY: BOTH\nLANG: en\nTEXT: both\nLANG: de\nTEXT: beide\n"), 0);
    // The code is trimmed and lower-cased; true means the outcome changed from en to de.
    EXPECT_TRUE(t.select_languages(L" DE", L"en"));
    EXPECT_EQ(t.translate(L"BOTH"), L"beide");
    EXPECT_FALSE(t.select_languages(L"de", L"EN"));
    // French falls back to English, which differs from de, so this counts as a change; repeating
    // it does not.
    EXPECT_TRUE(t.select_languages(L"fr", L"en"));  // no French texts: English
    EXPECT_EQ(t.current_language(), L"en");
    EXPECT_FALSE(t.select_languages(L"fr", L"en"));  // the same outcome again
    EXPECT_EQ(t.state(), interlang::ready);

    t.begin_update();
    EXPECT_THROW(t.select_languages(L"de", L"en"), std::logic_error);
    t.end_update();
    // The call that threw changed nothing, so the language is still the English chosen for fr.
    EXPECT_EQ(t.translate(L"BOTH"), L"both");
}

TEST(interlang, tr_uses_the_process_table_in_its_current_language) {
    interlang& t = interlang::instance();
    // The process-wide table is cleared before and after, so no other test sees these texts.
    t.clear();
    ASSERT_EQ(parse(t, "KEY: GREET\nLANG: en\nTEXT: %1 and %1 again\nLANG: de\nTEXT: %1 und nochmals %1\n"), 0);
    t.begin_update();
    t.set_languages(L"de", L"en");
    t.end_update();
    // tr returns the text as stored, %1 included; tr_arg replaces every %1.
    EXPECT_EQ(olvex::tr(L"GREET"), L"%1 und nochmals %1");
    EXPECT_EQ(olvex::tr_arg(L"GREET", L"x"), L"x und nochmals x");
    EXPECT_EQ(olvex::tr(L"UNKNOWN_KEY"), L"UNKNOWN_KEY");
    t.clear();
}

}  // namespace
}  // namespace olvex
