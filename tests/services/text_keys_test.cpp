/*
 * Checks the shipped language files against the program's list of used text keys. Each used key
 * must have a non-empty English text, and the English file may list no key beyond them. Texts with
 * a value must carry "%1", and count texts need forms for one and for several in every loaded
 * language. Most tests load the language folder into an interlang, while the unused-key test reads
 * the English file's lines directly. The count tests compare translate_count with the looked-up
 * texts after "%1" is replaced, and for English with exact sentences.
 */
#include "services/interlang.h"
#include "services/text_keys.h"
#include "tests/support/child.h"
#include "tests/support/sandbox.h"
#include "vandel/convert.h"
#include "vandel/files.h"
#include "vandel/strings.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

namespace olvex {
namespace {

using namespace oblivar::test;

// Resolves the language folder from the running test program's own directory, not from the working
// directory.
std::wstring language_folder() { return vandel::directory_part(own_program_path()) + L"zy-langs"; }

TEST(TextKeys, EveryUsedKeyHasAnEnglishText) {
    interlang t;
    // A non-empty result from load_language_files stops the test at once, since every later lookup
    // would depend on the files loading.
    ASSERT_EQ(load_language_files(language_folder(), t), L"");
    std::set<std::wstring> seen;
    for (const wchar_t* key : used_text_keys()) {
        // insert's second is false for a key already in the set, so a key listed twice in
        // used_text_keys is reported without stopping the loop.
        EXPECT_TRUE(seen.insert(key).second) << "listed twice: " << vandel::to_utf8(key, '?');
        std::wstring text;
        // With interlang::fallback_none the lookup asks for the English entry itself, and a
        // missing one fails this check.
        EXPECT_TRUE(t.lookup(L"en", key, interlang::fallback_none, &text)) << vandel::to_utf8(key, '?');
        EXPECT_FALSE(text.empty()) << vandel::to_utf8(key, '?');
    }
}

TEST(TextKeys, TheEnglishFileHoldsNoUnusedKey) {
    std::istringstream file(read_bytes(language_folder() + native_separator() + L"english.lang.txt"));
    const auto& used = used_text_keys();
    const std::set<std::wstring> keys(used.begin(), used.end());
    int count = 0;
    for (std::string line; std::getline(file, line);) {
        // rfind with position 0 can only match at the line's start, so this keeps just the lines
        // that begin with KEY:.
        if (line.rfind("KEY:", 0) != 0) continue;
        ++count;
        // The text after the four-character prefix is trimmed on both sides as a wide string, then
        // turned back to UTF-8 for lookup and for the failure message.
        const std::string key = vandel::to_utf8(vandel::trim(vandel::from_utf8(line.substr(4)), true, true), '?');
        EXPECT_EQ(keys.count(vandel::from_utf8(key)), 1u) << key;
    }
    // Each listed key is already checked as used, so equal counts mean the file has as many KEY:
    // lines as there are used keys.
    EXPECT_EQ(static_cast<size_t>(count), keys.size());
}

TEST(TextKeys, TextsThatTakeAValueHaveItsPlace) {
    interlang t;
    ASSERT_EQ(load_language_files(language_folder(), t), L"");
    // Each of these keys' English text must hold the %1 place where its value is put.
    for (const wchar_t* key :
         {L"WIPER_TITLE_TOP_LAB", L"WIPER_WORKING_FILE_TITLE", L"WIPER_LOC_MULTI_ITEM_LAB", L"OPTIONS_RENAME_ITEM",
          L"MISC_FILE_TEXT", L"MISC_FILES_TEXT", L"MISC_DIRECTORY_TEXT", L"MISC_DIRECTORIES_TEXT",
          L"SHUTDOWN_IMMINENT_TITLE_LOGOFF", L"SHUTDOWN_IMMINENT_TITLE_PWROFF", L"CXT_PARENT", L"CXT_ABOUT",
          L"FSEL_NOT_OPENED_MSG", L"FSEL_UNSEEN_LINKS_MSG"})
        EXPECT_NE(t.translate(key, L"en").find(L"%1"), std::wstring::npos) << vandel::to_utf8(key, '?');
    // At n = 1 translate_count takes the form for one, and at 0 the other form, as "0 folders"
    // shows; it fills in the number either way.
    EXPECT_EQ(t.translate_count(L"MISC_FILE_TEXT", L"MISC_FILES_TEXT", 1, L"en"), L"1 file");
    EXPECT_EQ(t.translate_count(L"MISC_DIRECTORY_TEXT", L"MISC_DIRECTORIES_TEXT", 0, L"en"), L"0 folders");
}

// The texts whose "%1" is no count but a name: the product's, a job's title, a file's path.
const wchar_t* const texts_with_a_name[] = {L"CXT_PARENT", L"CXT_ABOUT", L"WIPER_LOC_MULTI_ITEM_LAB",
                                            L"WIPER_TITLE_TOP_LAB", L"HELP_OPEN_FAILED_MSG", L"HELP_MISSING_MSG",
                                            L"FSEL_NOT_OPENED_MSG", L"FSEL_UNSEEN_LINKS_MSG"};

// A key is a count text when it is either form of any pair in count_text_keys.
bool is_count_text(const std::wstring& key) {
    for (const count_text& c : count_text_keys())
        if (key == c.one || key == c.other) return true;
    return false;
}

// A text that takes a number needs its form for one, or a window says "1 items": every text
// with a value is a count with both forms or takes a name, in every language shipped.
TEST(TextKeys, EveryTextWithACountHasItsFormForOne) {
    interlang t;
    ASSERT_EQ(load_language_files(language_folder(), t), L"");
    const std::set<std::wstring> named(std::begin(texts_with_a_name), std::end(texts_with_a_name));
    const auto& used = used_text_keys();
    const std::set<std::wstring> keys(used.begin(), used.end());
    for (const wchar_t* key : used) {
        // Texts without %1 take no value and so need neither form nor a name.
        if (t.translate(key, L"en").find(L"%1") == std::wstring::npos) continue;
        EXPECT_TRUE(is_count_text(key) || named.count(key))
            << "a value but no form for one: " << vandel::to_utf8(key, '?');
    }
    std::vector<std::wstring> languages;
    ASSERT_GT(t.languages(languages), 0);
    for (const count_text& c : count_text_keys()) {
        // Both forms of each pair must be among the used keys, and the sum is 2 only when each is
        // found.
        EXPECT_EQ(keys.count(c.one) + keys.count(c.other), 2u) << vandel::to_utf8(c.one, '?');
        // In each language both forms of a pair are present or both absent, so no language
        // translates only half of a count.
        for (const std::wstring& language : languages)
            EXPECT_EQ(t.lookup(language, c.one, interlang::fallback_none, nullptr),
                      t.lookup(language, c.other, interlang::fallback_none, nullptr))
                << vandel::to_utf8(language + L": " + c.one, '?');
    }
}

// Every count text for one and for several, in every language shipped; in English word for word.
TEST(TextKeys, CountsReadRightForOneAndForMany) {
    interlang t;
    ASSERT_EQ(load_language_files(language_folder(), t), L"");
    std::vector<std::wstring> languages;
    ASSERT_GT(t.languages(languages), 0);
    for (const std::wstring& language : languages) {
        for (const count_text& c : count_text_keys()) {
            SCOPED_TRACE(vandel::to_utf8(language + L": " + c.other, '?'));
            std::wstring one, other;
            ASSERT_TRUE(t.lookup(language, c.one, interlang::fallback_none, &one));
            ASSERT_TRUE(t.lookup(language, c.other, interlang::fallback_none, &other));
            // Equal texts would mean the language gives no separate form for one.
            EXPECT_NE(one, other);
            // At 1 the result must be the form for one with %1 replaced by "1"; at 2 and 5 it must
            // be the other form with that number.
            EXPECT_EQ(t.translate_count(c.one, c.other, 1, language), vandel::replace_all(one, L"%1", L"1", 0));
            for (int64_t n : {2, 5})
                EXPECT_EQ(t.translate_count(c.one, c.other, n, language),
                          vandel::replace_all(other, L"%1", std::to_wstring(n), 0));
        }
    }
    // Keyed by the other form's key, each entry gives the English results for 1, 2 and 5.
    // OPTIONS_RENAME_ITEM shows that the form for one need not contain the digit.
    const std::map<std::wstring, std::vector<std::wstring>> english = {
        {L"WIPER_WORKING_FILE_TITLE", {L"Wiping 1 item...", L"Wiping 2 items...", L"Wiping 5 items..."}},
        {L"WIPER_VALUE_WAIT_LAB",
         {L"Waiting for the file system to write the overwritten attribute values of 1 item to their place on the disk.",
          L"Waiting for the file system to write the overwritten attribute values of 2 items to their place on the disk.",
          L"Waiting for the file system to write the overwritten attribute values of 5 items to their place on the disk."}},
        {L"WIPER_VALUE_WAIT_LIMIT_LAB",
         {L"The job waits at most 1 second.", L"The job waits at most 2 seconds.", L"The job waits at most 5 seconds."}},
        {L"WIPER_VALUE_WAITED_TEXT",
         {L"Waited 1 second for the disk", L"Waited 2 seconds for the disk", L"Waited 5 seconds for the disk"}},
        {L"MISC_FILES_TEXT", {L"1 file", L"2 files", L"5 files"}},
        {L"MISC_DIRECTORIES_TEXT", {L"1 folder", L"2 folders", L"5 folders"}},
        {L"OPTIONS_RENAME_ITEM",
         {L"Rename once, then delete", L"Rename 2\u00D7, then delete", L"Rename 5\u00D7, then delete"}},
        {L"SHUTDOWN_IMMINENT_TITLE_LOGOFF",
         {L"Logging off in 1 second", L"Logging off in 2 seconds", L"Logging off in 5 seconds"}},
        {L"SHUTDOWN_IMMINENT_TITLE_PWROFF",
         {L"Shutting down in 1 second", L"Shutting down in 2 seconds", L"Shutting down in 5 seconds"}},
    };
    // Together with the find for each pair below, equal sizes keep this table in step with
    // count_text_keys, so a new count text needs its English sentences here.
    EXPECT_EQ(english.size(), count_text_keys().size());
    for (const count_text& c : count_text_keys()) {
        const auto words = english.find(c.other);
        ASSERT_NE(words, english.end()) << vandel::to_utf8(c.other, '?');
        EXPECT_EQ(t.translate_count(c.one, c.other, 1, L"en"), words->second[0]);
        EXPECT_EQ(t.translate_count(c.one, c.other, 2, L"en"), words->second[1]);
        EXPECT_EQ(t.translate_count(c.one, c.other, 5, L"en"), words->second[2]);
    }
}

}  // namespace
}  // namespace olvex
