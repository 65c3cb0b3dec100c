#include "engine/file_writer.h"

#include "engine/item_tree.h"
#include "engine/scheme.h"
#include "vandel/clock.h"
#include "vandel/file_extras.h"
#include "vandel/files.h"
#include "vandel/os_text.h"

#include <algorithm>
#include <vector>

namespace olvex {

namespace {

// Overwrites the attributes of target, the entry name of holder, with the bytes of the scheme's
// last write pass, and holds them (held) until the caller has them on the medium; the entry's
// read-only protection, which keeps even its owner from changing them, is lifted meanwhile.
// Returns whether none stayed; note tells which did, and why; left, where none did, why their old
// values may remain on the medium.
template <typename Target>
bool wipe_attributes(const vandel::folder_handle& holder, const std::wstring& name, const Target& target,
                     uint32_t scheme_word, std::wstring& note, std::wstring& left, vandel::held_values& held) {
    bufgen pattern;
    bool selected = false;
    const vandel::attribute_filler fill = [&](size_t) -> const uint8_t* {
        if (!selected) {
            // Its first block: a value is never longer than 64 KiB.
            int32_t last = scheme_pass_count(scheme_word) - 1;
            while (last > 0 && is_verify_pass(scheme_word, last)) --last;
            if (!pattern.set(scheme_word, last)) pattern.set(0, 0);
            pattern.set_pass_bytes(bufgen::block_bytes);
            selected = true;
        }
        return pattern.data();
    };
    vandel::lifted_protection lifted;
    holder.lift_read_only(name, lifted);
    vandel::attribute_fault fault;
    const bool wiped = vandel::wipe_user_attributes(target, fill, fault, held);
    holder.put_back(name, lifted);
    if (wiped && !fault.unsettled.empty()) left = values_left_note(fault.unsettled);
    if (wiped) return true;
    held.release();  // it stays, and so do they
    if (fault.name.empty())
        note = L"Its extended attributes could not be listed (" + fault.reason + L"), so it was left as it is.";
    else
        note = L"Its extended attribute " + vandel::printable_name(fault.name) + L" could not be overwritten (" +
               fault.reason + L"), so it was left under its own name.";
    return false;
}

}  // namespace

std::wstring values_left_note(const std::wstring& why) {
    return L"Its extended attributes were overwritten, but their old values may remain on the disk: " + why + L".";
}

std::wstring kept_link_text(uint8_t why, const std::wstring& link, bool done) {
    const std::wstring end = done ? L", so it was left as it was." : L", so it will be kept.";
    const std::wstring nowhere = L", and this system shows such a link to no program: it can't be removed here" + end;
    switch (why) {
    case vandel::link_unseen:
        return link + L" that leads nowhere (what it names is missing, or it leads round in a loop)" + nowhere;
    case link_loses_target:
        return link + (done ? L" to a file that this job removed. Now" : L" to a file that this job removes. Then") +
               L" it leads nowhere" + nowhere;
    default:
        return link + L" that this system reaches through: its name can't be removed without removing what it names" +
               end;
    }
}

std::wstring kept_link_note(uint8_t why) { return kept_link_text(why, L"It is a link", true); }

std::wstring changed_note() {
    return L"It changed since the analysis (another file or a link is in its place); it was left alone.";
}

file_writer::file_writer(int32_t mode, int32_t rename_count, std::unique_ptr<vandel::file_stream> stream)
    : base_writer(mode, std::move(stream)), rename_count_(rename_count) {}

void file_writer::set_mode(int32_t mode) {
    if (state() != writer_active) set_writer_mode(mode);
}

std::wstring file_writer::random_name(uint64_t n) {
    std::wstring name;
    name.reserve(n);
    for (uint64_t i = 0; i < n; ++i) name.push_back(static_cast<wchar_t>(L'a' + names_.next31() % 26));
    return name;
}

std::wstring file_writer::result_note() const {
    if (changed_) return changed_note();
    if (!attribute_note_.empty()) return attribute_note_;
    return in_use_note_.empty() ? base_writer::result_note() : in_use_note_;
}

void file_writer::forget_outcome() {
    in_use_note_.clear();
    attribute_note_.clear();
    left_note_.clear();
    held_.release();
}

error_code file_writer::open_at(const vandel::folder_handle& folder, const std::wstring& name,
                                const vandel::file_id& expected, uint32_t scheme_word, const names_check& names) {
    folder_ = nullptr;
    changed_ = stream_ = false;
    kept_for_ = content_verdict::write;
    forget_outcome();
    watching_ = went_elsewhere_ = false;
    const error_code code = open_with(
        scheme_word, 0, [&](uint32_t flags) { return target().open_at(folder, name, flags); },
        [&] {
            struct vandel::file_info found;
            if (folder.entry(name, found) == vandel::kind_missing) return err_path_not_found;
            changed_ = found.id != expected || found.reparse_point;
            // Busy is no question of rights: say that something holds it.
            return !changed_ && target().in_use() ? err_busy : err_access_denied;
        });
    if (code != 0) return code;
    if (target().id() != expected) {
        // Another file took the name since the analysis: not one byte goes to it.
        reset();
        set_state(writer_closed, err_access_denied);
        changed_ = true;
        return err_access_denied;
    }
    const uint32_t links = target().links();
    const content_verdict verdict = names ? names(expected, links)
                                    : links == 1 ? content_verdict::write
                                    : links == 0 ? content_verdict::names_unknown
                                                 : content_verdict::other_names;
    if (verdict != content_verdict::write) {
        // Its names keep the content (or may): not one byte goes to it.
        reset();
        set_state(writer_closed, err_not_available);
        kept_for_ = verdict;
        return err_not_available;
    }
    folder_ = &folder;
    name_ = name;
    id_ = expected;
    return 0;
}

void file_writer::watch_places(std::vector<vandel::file_place> before) {
    before_ = std::move(before);
    watching_ = true;
}

void file_writer::pass_written() {
    if (!watching_) return;
    watching_ = false;
    // Places that can't be read any more prove nothing.
    std::vector<vandel::file_place> after;
    went_elsewhere_ = !vandel::read_places(target(), after) || !vandel::places_kept(before_, after);
}

error_code file_writer::open_stream(const file_writer& owner, const std::wstring& stream,
                                    const vandel::file_id& expected, uint32_t scheme_word) {
    const vandel::file_stream& file = owner.target();
    return open_stream_with([&](uint32_t flags) { return target().open_stream(file, stream, flags); }, expected,
                            scheme_word);
}

error_code file_writer::open_stream(const vandel::folder_handle& owner, const std::wstring& stream,
                                    const vandel::file_id& expected, uint32_t scheme_word) {
    return open_stream_with([&](uint32_t flags) { return target().open_stream(owner, stream, flags); }, expected,
                            scheme_word);
}

error_code file_writer::open_stream_with(const std::function<bool(uint32_t)>& opener, const vandel::file_id& expected,
                                         uint32_t scheme_word) {
    folder_ = nullptr;
    changed_ = altered_ = stream_ = false;
    kept_for_ = content_verdict::write;
    forget_outcome();
    const error_code code =
        open_with(scheme_word, 0, opener, [&] { return target().in_use() ? err_busy : err_access_denied; });
    if (code != 0) return code;
    if (target().id() != expected) {
        // Not a stream of the file it was asked of: not one byte goes to it, and it stays.
        reset();
        set_state(writer_closed, err_access_denied);
        changed_ = true;
        return err_access_denied;
    }
    stream_ = true;
    return 0;
}

error_code file_writer::create_at(const vandel::folder_handle& folder, const std::wstring& name,
                                  uint32_t scheme_word, uint64_t size) {
    folder_ = nullptr;
    changed_ = stream_ = false;
    const error_code code = open_with(
        scheme_word, size,
        [&](uint32_t flags) {
            return target().open_at(folder, name, (flags & ~vandel::open_mode_mask) | vandel::open_create_new_read_write);
        },
        [] { return err_access_denied; });
    if (code == err_bad_write) folder.remove(name, false);  // made here, but it got no size: gone again
    return code;
}

error_code file_writer::rename_and_delete(const std::wstring& path, int32_t count, bool missing_is_error) {
    const std::wstring text = vandel::remove_trailing_separator(path);
    const std::wstring name = vandel::file_name_part(text, true);
    std::wstring dir = vandel::directory_part(text);
    vandel::folder_handle folder;
    struct vandel::file_info found;
    if (!vandel::is_entry_name(name) || !folder.open(dir.empty() ? L"." : dir)) {
        changed_ = altered_ = false;
        in_use_note_.clear();
        if (vandel::path_kind(path) == vandel::kind_missing) return missing_is_error ? err_path_not_found : 0;
        return err_access_denied;
    }
    folder.entry(name, found);
    return rename_and_delete(folder, name, found.id, count, missing_is_error);
}

error_code file_writer::rename_and_delete(const vandel::folder_handle& folder, const std::wstring& name,
                                          const vandel::file_id& expected, int32_t count, bool missing_is_error) {
    changed_ = altered_ = false;
    forget_outcome();
    struct vandel::file_info info;
    // Every step acts on this entry only while it is still the one expected.
    auto still_expected = [&](const std::wstring& n) {
        if (folder.entry(n, info) == vandel::kind_missing) return false;
        changed_ = info.id != expected;
        return !changed_;
    };
    if (!still_expected(name)) return changed_ ? err_access_denied : missing_is_error ? err_path_not_found : 0;
    const bool is_folder = info.kind == vandel::kind_folder;
    if (is_folder && !info.reparse_point) {
        // Renaming a folder that still holds something would hide what was kept under a random
        // name. A link or junction loses only its own name, whatever it points to.
        vandel::folder_handle inside;
        std::vector<vandel::folder_entry> entries;
        if (!inside.open(folder, name) || inside.id() != expected || inside.list(entries) != 0) return err_dir_not_empty;
        if (!wipe_attributes(folder, name, inside, attribute_scheme_, attribute_note_, left_note_, held_))
            return err_failed;
    }

    std::wstring current = name;
    const uint64_t n = std::max<uint64_t>(name.size(), 8);
    error_code result = 0;
    for (int32_t i = 0; i < count; ++i) {
        std::wstring renamed = random_name(n);
        if (!folder.rename(current, renamed)) {
            // A link the system reaches through would take what it names along: it keeps its name.
            if (vandel::last_failure_reaches_through()) break;
            vandel::sleep_ms(150);
            renamed = random_name(n);  // a fresh name, in case the first one was taken
            if (!folder.rename(current, renamed)) {
                result = err_rename_failed;
                break;
            }
        }
        current = renamed;
        altered_ = true;
    }
    if (!still_expected(current)) return changed_ ? err_access_denied : result;
    if (!folder.remove(current, is_folder)) {
        error_code failed = err_access_denied;
        if (vandel::last_failure_reaches_through()) {
            // No right is missing: this system can't remove such a link alone.
            failed = err_not_available;
            in_use_note_ = kept_link_note(info.link_stays);
        } else if (is_folder && vandel::last_failure_not_empty()) {
            // No right is missing either: it holds what the job didn't list.
            failed = err_dir_not_empty;
            in_use_note_ = L"It holds entries that the job did not list (made since it was looked at, or not shown by "
                           L"this system), so it stays.";
        } else {
            vandel::sleep_ms(150);
            if (folder.entry(current, info) == vandel::kind_missing) return result;  // another took it away
            if (folder.remove(current, is_folder)) {
                failed = 0;
            } else if (vandel::last_failure_in_use()) {
                // Busy is no question of rights: say what holds it.
                in_use_note_ =
                    info.special == vandel::special_mount ? L"Another file system is mounted on it." : in_use_note();
                failed = err_busy;
            }
        }
        if (failed != 0) {
            // A folder that stays keeps its name: under a random one, what it still holds (what
            // the system didn't list) would be lost from sight.
            if (is_folder && current != name) folder.rename(current, name);
            return failed;
        }
    }
    altered_ = true;
    return result;
}

error_code file_writer::close() {
    if (state() != writer_finished || !target().is_open()) return err_invalid_state;
    if (result() != 0 || !cut()) {
        // The overwrite failed: the file stays as it is, where it is, for the user to see.
        base_writer::close();
        return 0;
    }
    if (stream_) {
        // Through the handle its bytes went to: a path could name another file's stream by now.
        altered_ = target().remove_stream();
        set_state(writer_closed, altered_ ? 0 : err_ads_failed);
        return 0;
    }
    // Its attributes are overwritten before its name goes, and held: removing the file would free
    // them unwritten.
    std::wstring left;
    vandel::held_values held;
    if (rename_count_ >= 0 && folder_ && target().is_open() &&
        !wipe_attributes(*folder_, name_, target(), scheme(), attribute_note_, left, held)) {
        base_writer::close();
        set_state(writer_closed, err_failed);
        return 0;
    }
    const std::wstring path = target().path();
    target().close();  // a failed resize may have closed it already
    set_state(writer_closed, 0);
    if (rename_count_ < 0) return 0;
    set_state(writer_closed, folder_ ? rename_and_delete(*folder_, name_, id_, rename_count_, true)
                                     : rename_and_delete(path, rename_count_, true));
    left_note_ = left;
    held_ = std::move(held);
    return 0;
}

}  // namespace olvex
