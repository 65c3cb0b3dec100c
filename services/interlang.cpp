/*
 * Holds the process-wide translation table behind one mutex and one condition variable: acquire
 * takes the lock but first waits while a thread other than the one updating has the table in the
 * loading state. Because the mutex is not recursive, each public method locks once and works
 * through the _locked helpers. Loading runs begin_update, then parse_language_file for each file,
 * which walks the lines and stores each text under the working key and language, then end_update,
 * which settles the current language. Lookups fall back from the current language to the primary
 * one and then to the key. The free functions load every ".lang.txt" file of a folder, each in its
 * own update, and give the singleton's translations.
 */
#include "services/interlang.h"

#include "vandel/convert.h"
#include "vandel/file_stream.h"
#include "vandel/files.h"
#include "vandel/locale.h"
#include "vandel/numbers.h"
#include "vandel/strings.h"

#include <stdexcept>

namespace olvex {

namespace {

// Codes are compared in this form only, so " EN " and "en" name the same language.
std::wstring language_code(const std::wstring& code) { return vandel::to_lower(vandel::trim(code, true, true)); }

std::wstring locale_language() { return language_code(vandel::current_locale().language()); }

bool starts_with(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

// The directive's argument: what follows its name, leading blanks removed.
std::wstring argument(const std::wstring& line, size_t name_length) {
    return vandel::trim(line.substr(name_length), true, false);
}

// Keeps a stream's text format while a parse changes it.
class format_scope {
public:
    // Captures the four format settings; the destructor puts them back also when the parse returns
    // early or throws, so detect_encoding and the line ending set while parsing don't outlive it.
    explicit format_scope(vandel::stream& s)
        : s_(s), form_(s.text_form()), order_(s.byte_order()), kind_(s.text_kind()), ending_(s.line_ending()) {}
    ~format_scope() {
        s_.set_text_form(form_);
        s_.set_byte_order(order_);
        s_.set_text_kind(kind_);
        s_.set_line_ending(ending_);
    }
    format_scope(const format_scope&) = delete;
    format_scope& operator=(const format_scope&) = delete;

private:
    vandel::stream& s_;
    int32_t form_, order_, kind_, ending_;
};

}  // namespace

// A function-local static, built once on the first call even when threads race to it.
interlang& interlang::instance() {
    static interlang table;
    return table;
}

// A new table is empty, with the locale's language current, so translate gives keys back unchanged
// until texts are loaded.
interlang::interlang() { clear(); }

interlang::~interlang() = default;

void interlang::require_state(bool ok) const {
    if (!ok) throw std::logic_error("invalid state");
}

std::unique_lock<std::mutex> interlang::acquire() const {
    std::unique_lock<std::mutex> l(mutex_);
    // The updating thread passes even while loading, which lets it call the other public methods
    // during its own update; every other thread sleeps here until end_update or clear notifies.
    update_ended_.wait(l, [this] { return state_ != loading || updater_ == std::this_thread::get_id(); });
    return l;
}

void interlang::clear() {
    auto l = acquire();
    clear_locked();
    // clear also ends an open update (state empty, no updater), so threads waiting in acquire must
    // be woken.
    update_ended_.notify_all();
}

void interlang::clear_locked() {
    state_ = empty;
    updater_ = std::thread::id();
    texts_.clear();
    languages_.clear();
    primary_.clear();
    working_key_.clear();
    working_language_.clear();
    current_ = locale_language();
}

void interlang::begin_update() {
    auto l = acquire();
    // Another thread's update was already waited for in acquire, so this refuses only a second
    // begin_update on the updating thread.
    require_state(state_ != loading);
    state_ = loading;
    updater_ = std::this_thread::get_id();
    // Cleared so that stored texts need a KEY and LANG given during this update.
    working_key_.clear();
    working_language_.clear();
}

void interlang::end_update() {
    auto l = acquire();
    require_state(state_ == loading);
    // Example: current "de", primary "it", files loaded "en" then "fr": neither "de" nor "it" has
    // texts, so "en" becomes current.
    current_ = settled_language(current_, primary_);
    working_key_.clear();
    working_language_.clear();
    state_ = ready;
    updater_ = std::thread::id();
    update_ended_.notify_all();
}

interlang::update_scope::~update_scope() {
    // A throw out of a destructor would end the program during unwinding, so the refusal is
    // swallowed.
    try {
        table_.end_update();
    } catch (const std::logic_error&) {
        // Ended already (clear() ends any update): nothing is left open.
    }
}

std::wstring interlang::settled_language(const std::wstring& current, const std::wstring& primary) const {
    if (has_language_locked(current)) return current;
    if (has_language_locked(primary)) return primary;
    // With nothing loaded, current stays as given even though it has no texts.
    return languages_.empty() ? current : languages_.front();
}

void interlang::set_languages(const std::wstring& current, const std::wstring& primary) {
    auto l = acquire();
    require_state(state_ == loading);
    current_ = language_code(current);
    if (current_.empty()) current_ = locale_language();
    // The primary may stay empty; has_language_locked never matches an empty code, so
    // settled_language then skips it.
    primary_ = language_code(primary);
}

bool interlang::select_languages(const std::wstring& current, const std::wstring& primary) {
    auto l = acquire();
    require_state(state_ != loading);
    std::wstring code = language_code(current);
    if (code.empty()) code = locale_language();
    const std::wstring fallback = language_code(primary);
    code = settled_language(code, fallback);
    // The comparison is against the settled code and the primary as given, so repeating the same
    // choice returns false.
    if (state_ == ready && code == current_ && fallback == primary_) return false;
    current_ = code;
    primary_ = fallback;
    working_key_.clear();
    working_language_.clear();
    // Becomes ready even from empty without loading anything; with no texts, translate then gives
    // back the keys.
    state_ = ready;
    return true;
}

void interlang::store_text(const std::wstring& text) {
    auto l = acquire();
    store_text_locked(text);
}

void interlang::store_text_locked(const std::wstring& text) {
    require_state(state_ == loading && !working_key_.empty() && !working_language_.empty());
    // A later file's text for the same key and language replaces the earlier one; texts of fewer
    // than two characters are stored without unescaping.
    texts_[working_key_][working_language_] = text.size() < 2 ? text : vandel::unescape(text, false);
    // languages_ keeps first-loaded order with no duplicates, which settled_language and the
    // report rely on.
    if (!has_language_locked(working_language_)) languages_.push_back(working_language_);
}

bool interlang::parse_language_file(vandel::seekable_stream& stream, int& line) {
    auto l = acquire();
    require_state(state_ == loading);
    // Each file starts without a working key or language, and the caller's are restored
    // afterwards, so a file's last KEY and LANG do not carry over to later store_text calls.
    const std::wstring saved_key = working_key_, saved_language = working_language_;
    working_key_.clear();
    working_language_.clear();
    bool ok = false;
    {
        format_scope format(stream);
        ok = parse_locked(stream, line);
    }
    working_key_ = saved_key;
    working_language_ = saved_language;
    return ok;
}

bool interlang::parse_locked(vandel::seekable_stream& stream, int& line) {
    enum directive { none, key, lang, text };
    // -1 stays only when the encoding can't be detected; after that, line counts the lines read
    // from 1.
    line = -1;
    if (!stream.detect_encoding(2048)) return false;
    stream.set_line_ending(2);  // LF ends a line; a CR before it is dropped

    directive last = none;
    std::wstring pending_key, pending_language, pending_text;
    bool text_pending = false;
    line = 0;
    try {
        while (stream.remaining() > 0) {
            ++line;
            std::wstring raw;
            // A line that can't be read while bytes remain counts as an error at that line.
            if (stream.read_line(raw, -1) <= 0) return false;
            const std::wstring s = vandel::trim(raw, true, true);

            if (s.empty() || s[0] == L'#' || starts_with(s, L"//")) {
                // A comment neither starts nor ends anything.
            } else if (starts_with(s, L"KEY:")) {
                // A pending key is still set only while a KEY line may be continued, so a KEY
                // right after a KEY is an error.
                if (!pending_key.empty()) return false;
                pending_key = argument(s, 4);
                last = key;
            } else if (starts_with(s, L"LANG:")) {
                pending_language = language_code(argument(s, 5));
                last = lang;
            } else if (starts_with(s, L"TEXT:")) {
                // A TEXT stays pending until another directive or the end arrives, so two TEXT
                // lines in a row are an error.
                if (text_pending) return false;
                pending_text = argument(s, 5);
                text_pending = true;
                last = text;
            } else if (last == key && !pending_key.empty()) {
                pending_key += L' ' + s;
            } else if (last == text && !pending_text.empty()) {
                pending_text += L' ' + s;
            } else {
                return false;
            }
            // A comment leaves last unchanged, so a comment inside a multi-line text does not end
            // it.
            if (last == none) continue;

            // A text (or a key) may go on over the following lines while bytes follow.
            const bool more = stream.remaining() >= 2;
            if (!(last == text && more)) {
                if (text_pending) {
                    if (working_key_.empty() || working_language_.empty()) return false;
                    store_text_locked(pending_text);
                    pending_text.clear();
                }
                text_pending = false;
                // The key stays pending so that following plain lines can extend it; it becomes
                // the working key at the next directive.
                if (last == key && more) continue;
            }
            if (!pending_key.empty()) working_key_ = pending_key;
            if (last == lang && !pending_language.empty()) working_language_ = pending_language;
            pending_key.clear();
            pending_language.clear();
        }
    } catch (const std::exception&) {
        // A throw from the stream or from store_text_locked is reported as an error at the current
        // line.
        return false;
    }
    return true;
}

bool interlang::load_file(const std::wstring& path, int& line) {
    vandel::file_stream file;
    if (!file.open(path, vandel::open_read)) {
        // 0 tells an unopened file apart from a parse error, which has counted at least one line.
        line = 0;
        return false;
    }
    return parse_language_file(file, line);
}

bool interlang::has_language(const std::wstring& code) const {
    auto l = acquire();
    return has_language_locked(code);
}

bool interlang::has_language_locked(const std::wstring& code) const {
    if (code.empty()) return false;
    for (const std::wstring& c : languages_)
        if (c == code) return true;
    return false;
}

bool interlang::lookup(const std::wstring& language, const std::wstring& key, int mode, std::wstring* out) const {
    auto l = acquire();
    return lookup_locked(language, key, mode, out);
}

bool interlang::lookup_locked(const std::wstring& language, const std::wstring& key, int mode,
                              std::wstring* out) const {
    const auto k = texts_.find(key);
    if (k != texts_.end()) {
        const auto t = k->second.find(language);
        if (t != k->second.end()) {
            if (out) *out = t->second;
            return true;
        }
    }
    // Falls back once: the primary lookup uses fallback_key, so it can't recurse further; when
    // language is already the primary, it falls through and gives the key.
    if (mode == fallback_primary && language != primary_) return lookup_locked(primary_, key, fallback_key, out);
    if (out) {
        if (mode == fallback_primary || mode == fallback_key)
            *out = key;
        else
            out->clear();
    }
    return false;
}

std::wstring interlang::translate(const std::wstring& key, const std::wstring& language) const {
    auto l = acquire();
    return translate_locked(key, language);
}

std::wstring interlang::translate_locked(const std::wstring& key, const std::wstring& language) const {
    require_state(state_ != loading);
    // An empty table gives the key itself without any lookup.
    if (state_ == empty) return key;
    std::wstring out;
    // Example: current "de", key "Save" missing in "de" but present in primary "en": the English
    // text; missing in both: "Save".
    lookup_locked(language.empty() ? current_ : language, key, fallback_primary, &out);
    return out;
}

std::wstring interlang::translate_arg(const std::wstring& key, const std::wstring& arg,
                                      const std::wstring& language) const {
    return vandel::replace_all(translate(key, language), L"%1", arg, 0);
}

std::wstring interlang::translate_count(const std::wstring& singular, const std::wstring& plural, int64_t count,
                                        const std::wstring& language) const {
    // Every count except 1, zero included, takes the plural with the count as decimal text.
    if (count != 1)
        return translate_arg(plural, vandel::int_to_text<std::wstring>(static_cast<uint64_t>(count), 0), language);
    std::wstring text;
    {
        auto l = acquire();
        const std::wstring in = language.empty() ? current_ : language;
        // A language file written before its text had a form for one keeps its own words: its
        // plural with the count, rather than the primary language's form for one.
        const bool own_plural = state_ == ready && !lookup_locked(in, singular, fallback_none, nullptr) &&
                                lookup_locked(in, plural, fallback_none, &text);
        if (!own_plural) text = translate_locked(singular, language);
    }
    return vandel::replace_all(text, L"%1", L"1", 0);
}

int interlang::languages(std::vector<std::wstring>& out) const {
    auto l = acquire();
    out.clear();
    // out is cleared before the check, so a throw leaves it empty.
    require_state(state_ != loading);
    if (state_ == empty) return 0;
    out = languages_;
    return static_cast<int>(out.size());
}

std::wstring interlang::current_language() const {
    auto l = acquire();
    require_state(state_ != loading);
    return state_ == ready ? current_ : std::wstring();
}

std::string interlang::current_language_narrow() const { return vandel::narrow(current_language(), '?'); }

int interlang::state() const {
    auto l = acquire();
    return state_;
}

bool interlang::translation_report(std::wstring& out, int limit) const {
    auto l = acquire();
    require_state(state_ != loading);
    if (state_ == empty) return true;
    out.clear();
    if (languages_.empty()) {
        out = L"ERROR: Data does not contain any translations\n\n";
        return false;
    }
    // Texts are checked against the primary language, or the first loaded when no primary is set.
    const std::wstring& reference = primary_.empty() ? languages_.front() : primary_;
    std::vector<std::wstring> new_keys, obsolete_keys;
    int findings = 0;
    bool truncated = false;
    for (const auto& [k, texts] : texts_) {
        // A key with a text in every loaded language has no finding; sizes can be compared because
        // storing a text always records its language.
        if (texts.size() == languages_.size()) continue;
        // Checked before counting, so at most limit findings are listed and truncated says that
        // another was found.
        if (limit > 0 && findings == limit) {
            truncated = true;
            break;
        }
        ++findings;
        const auto ref = texts.find(reference);
        // A key without a text in the reference language is listed as obsolete, whatever the other
        // languages hold.
        if (ref == texts.end()) {
            obsolete_keys.push_back(k);
            continue;
        }
        std::wstring missing;
        for (const std::wstring& code : languages_)
            if (texts.find(code) == texts.end()) missing += L" " + code;
        // Written in the language-file format: the reference text as a comment line, then the key
        // and a TEXT placeholder naming the languages that lack it.
        new_keys.push_back(L"# " + ref->second + L"\nKEY: " + k + L"\nTEXT: <translation needed for languages:" +
                           missing + L">");
    }
    out = L"NEW TRANSLATION KEYS\nThese need to be added to languages indicated...\n\n";
    for (const std::wstring& entry : new_keys) out += entry + L"\n\n";
    if (new_keys.empty()) out += L"(None - all OK)\n\n";
    out += L"\nOBSOLETE KEYS\nThese are no longer present in the primary language,\n"
           L"and can be safely removed from other language files...\n\n";
    for (const std::wstring& k : obsolete_keys) out += k + L"\n";
    if (obsolete_keys.empty()) out += L"(None - all OK)\n\n";
    if (truncated) out += L"NOTE. More items were found, but the report was truncated.\n\n";
    return findings == 0;
}

bool find_language_files(const std::wstring& folder, std::vector<std::wstring>& out) {
    std::vector<std::wstring> files;
    if (vandel::list_directory(folder, files, vandel::list_files | vandel::list_full_paths) < 0) return false;
    bool found = false;
    for (const std::wstring& f : files) {
        // ".lang.txt" is nine characters; the name must be longer than that, and its end is
        // compared ignoring case.
        if (f.size() > 9 && vandel::to_lower(f.substr(f.size() - 9)) == L".lang.txt") {
            out.push_back(f);
            found = true;
        }
    }
    return found;
}

std::wstring load_language_file(const std::wstring& path, interlang& table) {
    std::wstring error;
    try {
        // begin_update throws when this thread is already loading; the catch below turns that into
        // the error text.
        table.begin_update();
        int line = 0;
        if (!table.load_file(path, line)) {
            error = line == 0 ? L"Language File Error\nThe following file could not be opened.\n"
                              : L"Language File Error\nThere is a syntax error at line " +
                                    vandel::int_to_text<std::wstring>(static_cast<uint64_t>(int64_t{line}), 0) +
                                    L" in the following file.\n";
        }
    } catch (const std::exception&) {
        error = L"Language File Error\nThere was an unexpected problem reading the following file.\n";
    }
    // Always attempted, so the update is closed even after a failed load; until then, every other
    // thread waits in acquire.
    try {
        table.end_update();
    } catch (const std::exception&) {
        // The table was not loading: begin_update refused, and the error says so.
    }
    // The path is appended only to an error, so success stays empty.
    return error.empty() ? error : error + path;
}

std::wstring tr(const std::wstring& key) { return interlang::instance().translate(key); }

std::wstring tr_arg(const std::wstring& key, const std::wstring& argument) {
    return interlang::instance().translate_arg(key, argument);
}

std::wstring tr_count(const std::wstring& singular, const std::wstring& plural, int64_t count) {
    return interlang::instance().translate_count(singular, plural, count);
}

std::wstring load_language_files(const std::wstring& folder, interlang& table) {
    std::vector<std::wstring> files;
    if (!find_language_files(folder, files)) return L"Language File Error\nFailed to load language files.";
    std::wstring first_error;
    for (const std::wstring& f : files) {
        const std::wstring error = load_language_file(f, table);
        // Every file is loaded even after a failure; only the first non-empty error is kept.
        if (first_error.empty()) first_error = error;
    }
    return first_error;
}

}  // namespace olvex
