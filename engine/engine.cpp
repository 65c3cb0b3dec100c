#include "engine/engine.h"

#include "engine/drives.h"
#include "engine/file_writer.h"
#include "engine/path_macros.h"
#include "engine/scheme.h"
#include "vandel/file_extras.h"
#include "vandel/files.h"
#include "vandel/strings.h"

#include <functional>
#include <set>
#include <unordered_set>

namespace olvex {

namespace {

constexpr uint32_t highest_scheme = 9;

bool known_scheme(uint32_t scheme_word) { return (scheme_word & 0xFF) <= highest_scheme; }

// One part of the path list as the job will use it. Windows drops blanks around a path itself
// (normalize_path does as the system does); on POSIX they belong to the name, and a name that
// doesn't exist is never taken for another that does. written gets the part as written, its
// macros expanded where they were.
std::wstring prepare_path(const std::wstring& part, std::wstring& written) {
    written = part;
    const std::wstring path = vandel::normalize_path(part);
    if (path.empty()) return {};
    // A path that exists is taken as it stands: its name may hold text that looks like a macro
    // ("%DATE%"), and it is that file the user chose.
    if (vandel::path_kind(path) != vandel::kind_missing) return path;
    written = expand_path_macros(part);
    return vandel::normalize_path(written);
}

// What set-up knows of one path: its text, its id and the ids of the folders above it.
struct path_place {
    std::wstring text;  // absolute, "." and ".." resolved, without a trailing separator; folded on Windows
    vandel::file_id id;
    bool walked = false;  // a folder whose tree the job walks (no link, no mount point)
    vandel::file_id folder;  // of the folder that holds it
    std::vector<vandel::file_id> above;
};

std::wstring folded(const std::wstring& text) {
    return vandel::path_style::native == vandel::path_style::windows ? vandel::to_lower(text) : text;
}

path_place place_of(const std::wstring& path) {
    path_place p;
    p.text = folded(vandel::remove_trailing_separator(vandel::absolute_path(path, L"")));
    struct vandel::file_info info;
    p.walked = vandel::file_info(path, info) == vandel::kind_folder && !info.reparse_point;
    p.id = info.id;
    for (std::wstring cur = p.text;;) {
        const std::wstring dir = vandel::directory_part(cur);
        const std::wstring up = vandel::remove_trailing_separator(dir);
        // Nothing above a root: "\\?\" and "\\server" are no folders of it.
        if (dir.empty() || up == cur || vandel::is_root_path(cur)) break;
        if (vandel::file_info(dir, info) != vandel::kind_missing) {
            if (cur == p.text) p.folder = info.id;
            // A folder is never inside itself, however its name was spelled.
            if (info.id != p.id) p.above.push_back(info.id);
        }
        if (up.empty()) break;
        cur = up;
    }
    return p;
}

struct id_hash {
    size_t operator()(const vandel::file_id& id) const {
        return std::hash<uint64_t>()((id.index * 31 + id.index_high) * 31 + id.volume);
    }
};

// Drops every path that names what an earlier one names, or lies inside a folder another one
// names (the walk of that folder wipes it): wiped twice, the second time it would be missing.
// Returns how many were dropped.
int64_t drop_repeated(std::vector<std::wstring>& list) {
    std::vector<path_place> places;
    std::unordered_set<std::wstring> folder_texts;
    std::unordered_set<vandel::file_id, id_hash> folder_ids;
    for (const auto& path : list) {
        places.push_back(place_of(path));
        if (!places.back().walked) continue;
        folder_texts.insert(places.back().text);
        if (places.back().id.known) folder_ids.insert(places.back().id);
    }
    std::unordered_set<std::wstring> texts;
    std::unordered_set<vandel::file_id, id_hash> ids;
    std::set<std::pair<vandel::file_id, std::wstring>> names;
    std::vector<std::wstring> kept;
    for (size_t i = 0; i < list.size(); ++i) {
        const path_place& p = places[i];
        // Two names of one file may be two hard links, each to be removed; a folder has one. One
        // name reached through two folders' paths (a bind mount) is one.
        bool repeated = !texts.insert(p.text).second || (p.walked && p.id.known && !ids.insert(p.id).second) ||
                        (!p.walked && p.folder.known &&
                         !names.emplace(p.folder, vandel::file_name_part(p.text, true)).second);
        for (const auto& id : p.above) repeated = repeated || folder_ids.count(id) != 0;
        for (size_t at = p.text.size(); !repeated && at-- > 1;)
            repeated = vandel::is_path_separator(p.text[at]) && folder_texts.count(p.text.substr(0, at)) != 0;
        if (!repeated) kept.push_back(list[i]);
    }
    const int64_t dropped = static_cast<int64_t>(list.size() - kept.size());
    list = std::move(kept);
    return dropped;
}

}  // namespace

engine::engine() { reset_job(); }

engine::~engine() {
    ced_.prepare_teardown(true);
    thread::reset();
}

bool engine::reset() {
    const bool aborted = thread::reset();
    reset_job();
    return aborted;
}

void engine::reset_job() {
    options_ = olvex::job_options();
    title_.clear();
    paths_.clear();
    two_entries_.clear();
    dropped_ = 0;
    several_ = false;
    job_ = job_data();
    ced_.reset();
}

error_code engine::abort() {
    if (!is_running()) return err_invalid_state;
    ced_.set_state(state_aborting);
    return thread::abort();
}

error_code engine::start_job(const std::wstring& paths, const olvex::job_options& options,
                             const std::wstring& separator) {
    if (options_.job_type != job_none || ced_.state() != state_idle || start_time() != 0) return err_invalid_state;
    if (options.job_type == job_none || separator.empty() || !known_scheme(options.scheme)) return err_invalid_input;

    std::vector<std::wstring> parts, list, written;
    vandel::split(parts, paths, false, separator);
    for (const auto& part : parts) {
        std::wstring as_written;
        std::wstring path = prepare_path(part, as_written);
        if (path.empty()) continue;
        list.push_back(std::move(path));
        written.push_back(std::move(as_written));
    }
    std::set<std::wstring> two_entries;
    if (options.job_type == job_files) {
        // As rm refuses "/", "." and "..": the root of the system's volume is no folder to wipe,
        // and a path ending in dots names no entry that could be renamed and removed.
        for (const auto& path : list)
            if (is_system_root_folder(path) || ends_in_dots(path)) return err_invalid_input;
        // Each is then the entry the system reads it as, in a form that keeps every name as it
        // is: one listed as "report." is never taken for "report". Where the system reads a path
        // as another entry than its names as written and both exist, it is kept as written, to fail.
        for (size_t i = 0; i < list.size(); ++i) {
            const std::wstring other = vandel::other_entry_as_written(written[i]);
            list[i] = other.empty() ? vandel::verbatim_system_path(list[i]) : other;
            if (!other.empty()) two_entries.insert(other);
        }
    }
    const int64_t dropped = options.job_type == job_files ? drop_repeated(list) : 0;
    // Only a recycle-bin job stands for every bin when it names none; a files job whose every
    // path was dropped must not become one.
    if (list.empty() && options.job_type != job_recycler) return err_invalid_input;
    const bool all_bins = list.empty();
    if (all_bins) {
        list = all_recycle_bins();
        if (list.empty()) return err_path_not_found;
    }
    vandel::sort_strings(list);

    options_ = options;
    paths_ = std::move(list);
    two_entries_ = std::move(two_entries);
    dropped_ = dropped;
    ced_.set_scheme(options.scheme);
    ced_.set_speed(options.speed);
    ced_.set_log_limit(options.log_limit);
    several_ = paths_.size() >= 2;
    title_ = options.job_type == job_files ? file_job_title(paths_, L"") : target_title(all_bins);

    job_.status = job_status();
    job_.status.job_type = options.job_type;
    ced_.set_status(job_.status);
    ced_.set_state(state_analysing);
    ced_.set_start_confirmed(false);
    const error_code started = start();
    if (started != 0) reset_job();  // no worker: the engine stays idle
    return started;
}

error_code engine::confirm_start() {
    const int32_t state = ced_.state();
    if (!is_running() || (state != state_analysing && state != state_waiting) || ced_.start_confirmed())
        return err_invalid_state;
    ced_.set_start_confirmed(true);
    if (state == state_waiting) ced_.set_state(state_wiping);
    return 0;
}

int32_t engine::get_state() const {
    const int32_t state = ced_.state();
    return state == state_analysing && !ced_.start_confirmed() ? state_waiting : state;
}

int32_t engine::get_progress(job_status& snapshot) {
    int32_t state = ced_.get_progress(snapshot, is_paused());
    if (state == state_analysing && !ced_.start_confirmed()) state = state_waiting;
    snapshot.state = state;
    return state;
}

void engine::get_log_lines(std::vector<std::wstring>& out, bool take) { ced_.get_log_lines(out, take); }

void engine::set_speed(int32_t percent) { ced_.set_speed(percent); }

int32_t engine::speed() const { return ced_.speed(); }

bool engine::set_scheme(uint32_t scheme_word) {
    if (ced_.start_confirmed() || !known_scheme(scheme_word)) return false;
    ced_.set_scheme(scheme_word);
    options_.scheme = scheme_word;
    return true;
}

std::wstring engine::job_title(bool decorated) const {
    if (!decorated) return title_;
    std::wstring title = title_, suffix;
    const int32_t type = options_.job_type;
    if (several_) {
        if (type == job_files)
            title = title.empty() ? L"Multiple Items" : L"Multiple Items in " + title;
        else
            suffix = L"s";
    }
    if (title.empty()) return {};
    switch (type) {
    case job_devices: return L"Device" + suffix + L" " + title;
    case job_recycler: return L"Recycler" + suffix + L" " + title;
    case job_volumes:
    case job_free_space: return L"Volume" + suffix + L" " + title;
    default: return title;
    }
}

void engine::run() {
    job_status& st = job_.status;
    try {
        ced_.log_job_header(options_.job_type, options_.log_user != 0);
        if (options_.simulate) {
            ced_.add_line(L"TEST SIMULATION ONLY");
            ced_.add_line(L"Real data will not be removed", true);
        }
        st.job_type = options_.job_type;
        st.state = state_analysing;
        ced_.set_status(st);

        const bool analysed = analyse();
        job_.folders.clear();  // reopened and checked again when the wipe needs them
        if (!analysed) {
            end_left_failures();
            tally_results();
            st.state = state_failed;
        } else {
            for (bool first = true; !ced_.start_confirmed(); first = false) {
                if (first) {
                    st.state = state_waiting;
                    ced_.set_status(st);
                    ced_.add_blank_line();
                    ced_.add_line(L"Waiting for user start...", true);
                }
                sleep(100);
            }

            const uint32_t scheme = ced_.scheme();
            ced_.add_line(L"STARTING WIPE...");
            ced_.add_line(L"Scheme: " + scheme_text(scheme));
            ced_.add_line(L"Verification Pass: " + verify_text(static_cast<int32_t>(scheme)), true);
            st.state = state_wiping;
            ced_.set_status(st);

            const bool stopped = !process_items(scheme);
            if ((options_.job_type == job_files || options_.job_type == job_recycler) && !stopped) {
                st.state = state_removing;
                ced_.set_status(st);
                ced_.add_blank_line();
                remove_paths();
            }
            settle_values(true);
            // A job stopped early has ended only what it reached, and the folders that keep what
            // stayed; the rest was left as it was.
            end_left_failures();
            st.state = tally_results();
        }
        job_.folders.clear();
    } catch (const thread_interrupt&) {
        // What ended before the abort is in the record, as are the folders that keep what stayed.
        settle_values(false);
        end_left_failures();
        tally_results();
        st.state = state_aborted;
        st.errors |= err_aborted;
    } catch (...) {
        st.state = state_failed;
        st.errors |= err_failed;
    }
    // Only a job that ended partly done is unconfirmed: an aborted or failed one is that first.
    if (st.state != state_partly_done) st.unconfirmed = false;
    try {
        if (!ced_.report_suppressed()) {
            ced_.set_status(st);
            ced_.log_final_report(st, job_.modified);
        }
    } catch (...) {
    }
    set_finished();
}

void engine::end_item(int64_t index, error_code result) {
    job_item& item = job_.items[static_cast<size_t>(index)];
    if (item.ending != item_ending::open) return;
    if (item.result == 0) item.result = result;
    if (item.takes_part()) {
        item.ending = item.result == 0 ? item_ending::completed : item_ending::failed;
        ++(item.result == 0 ? job_.status.done_count : job_.status.failed_count);
    }
    if (item.result == 0 && (item.flags & item_remove) && item.parent >= 0 && !options_.simulate)
        job_.changed_folders.insert(item.parent);
    if (item.result == 0 || item.result == err_path_not_found) return;
    // What stayed keeps every folder above it: each fails as it is reached, or as the job ends.
    for (int64_t i = item.parent; i >= 0; i = job_.items[static_cast<size_t>(i)].parent) {
        job_item& up = job_.items[static_cast<size_t>(i)];
        if (up.result == 0) up.result = err_dir_not_empty;
    }
}

void engine::end_left_failures() {
    for (size_t i = 0; i < job_.items.size(); ++i)
        if (job_.items[i].result != 0) end_item(static_cast<int64_t>(i), job_.items[i].result);
}

void engine::keep_values(int64_t index, vandel::held_values held, bool line) {
    job_.values.hold(index, std::move(held), line);
    if (job_.values.full()) settle_values(true);
}

void engine::settle_values(bool wait) {
    if (job_.values.empty()) return;
    job_status& st = job_.status;
    const uint64_t limit_ms = wait ? vandel::value_home_wait_ms() : 0;
    bool headed = false;
    auto heading = [&] {
        if (headed) return;
        headed = true;
        ced_.add_blank_line();
        ced_.add_line(L"CHECKING ATTRIBUTE VALUES ON THE DISK...");
    };
    value_keeper::events tell;
    tell.home = [&](int64_t index, bool line) {
        if (!line) return;
        heading();
        ced_.begin_line(shown_path(index));
        ced_.end_line(1);
    };
    tell.left = [&](int64_t index, bool line, const std::wstring& why) {
        heading();
        if (line) {
            ced_.begin_line(shown_path(index));
            ced_.end_line(2);
            ced_.log_warning(values_left_note(why), L"", true);
        } else {
            ced_.log_warning(values_left_note(why), full_path(index), true);
        }
        job_item& item = job_.items[static_cast<size_t>(index)];
        if (item.ending == item_ending::completed) {
            // All of it was overwritten: it is no longer known to be done, nor is anything kept.
            item.ending = item_ending::unconfirmed;
            --st.done_count;
        } else {
            end_item_kept_in_part(index, kept_part::old_copies);
        }
    };
    int64_t told_seconds = -1;
    if (wait) {
        tell.waiting = [&](size_t waiting, uint64_t waited_ms) {
            const int64_t seconds = static_cast<int64_t>(waited_ms / 1000);
            const std::wstring most = std::to_wstring(limit_ms / 1000);
            const std::wstring items = std::to_wstring(waiting) + (waiting == 1 ? L" item" : L" items");
            if (told_seconds < 0) {
                heading();
                ced_.add_line(L"Waiting for the file system to write the overwritten attribute values of " + items +
                              L" to their place on the disk, which it does when it chooses: at most " + most +
                              L" seconds.");
                told_seconds = 0;
            } else if (seconds >= told_seconds + 10) {
                told_seconds = seconds - seconds % 10;
                ced_.add_line(L"Waited " + std::to_wstring(told_seconds) + L" of at most " + most + L" seconds: " +
                              items + L" left.");
            }
            st.values_waiting = static_cast<int64_t>(waiting);
            st.value_wait_seconds = static_cast<int32_t>(seconds);
            st.value_wait_limit = static_cast<int32_t>(limit_ms / 1000);
            check_point(false);
        };
    }
    const auto waited = [&] {
        st.values_waiting = 0;
        st.value_wait_seconds = st.value_wait_limit = 0;
    };
    try {
        job_.values.settle(tell, limit_ms);
    } catch (...) {
        waited();
        throw;
    }
    waited();
    if (headed) ced_.add_blank_line();
    job_.lines_between = job_.lines_between || headed;
}

void engine::end_item_kept_in_part(int64_t index, kept_part what) {
    job_item& item = job_.items[static_cast<size_t>(index)];
    if (item.ending != item_ending::open || item.result != 0) return;
    if ((item.flags & item_remove) && item.parent >= 0 && !options_.simulate) job_.changed_folders.insert(item.parent);
    if (item.takes_part())
        item.ending = what == kept_part::old_copies ? item_ending::unconfirmed : item_ending::kept_in_part;
}

bool engine::process_items(uint32_t scheme) {
    std::wstring last_folder;
    const size_t count = job_.items.size();
    for (size_t i = 0; i < count; ++i) {
        check_point(false);
        const int64_t index = static_cast<int64_t>(i);
        const job_item item = job_.items[i];
        if (item.result != 0 || !item.takes_part() || job_.paired_records.count(index) != 0) continue;
        error_code result = 0;
        if (item.flags & item_wipe) {
            result = wipe_listed_file(index, scheme, last_folder, false);
        } else if (item.flags & (item_volume | item_device | item_free_space)) {
            try {
                result = wipe_target_item(index, scheme);
            } catch (const thread_interrupt&) {
                end_item(index, err_aborted);
                throw;
            }
            end_item(index, result);
        } else {
            continue;
        }
        const auto paired = job_.bin_records.find(index);
        if (paired != job_.bin_records.end()) {
            const int64_t record = paired->second;
            if (result != 0 && result != err_path_not_found) {
                // The file stays in the bin, and so does the record that lists it.
                set_flags_up(record, item_wipe | item_remove, false);
            } else {
                // The file is gone: its record, naming it, where it came from and when it was
                // deleted, goes right after it (an abort that cuts its overwrite short included).
                const error_code kept = wipe_listed_file(record, scheme, last_folder, true);
                if (kept != 0 && kept != err_path_not_found) {
                    ced_.log_warning(L"Its file was wiped, but this record of it is left in the recycle bin.",
                                     full_path(record), true);
                    if (result == 0) result = kept;
                }
            }
        }
        if (result != 0 && options_.abort_on_error) return false;
    }
    return true;
}

error_code engine::wipe_listed_file(int64_t index, uint32_t scheme, std::wstring& last_folder, bool record) {
    const size_t i = static_cast<size_t>(index);
    const job_item item = job_.items[i];
    const std::wstring folder = vandel::directory_part(full_path(index));
    if (job_.lines_between) last_folder.clear();
    job_.lines_between = false;
    const bool elsewhere = !folder.empty() && folder != last_folder;
    if (!options_.verbose && !record && elsewhere) {
        ced_.add_blank_line();
        ced_.add_line(L"WIPING FILES IN: " + vandel::plain_path(folder));
        last_folder = folder;
    }
    const error_code result = wipe_file_item(index, scheme, (item.flags & item_remove) != 0,
                                             (item.flags & item_read_only) != 0, record && elsewhere);
    error_code unused = 0;
    std::wstring no_note;
    if (job_.items[i].ending == item_ending::open) {
        // A simulation: the removal phase says what the real job would remove, unless it is under
        // way already (the record of a folder that went).
        if (result == 0 && job_.status.state != state_removing && reach_item(index, unused, no_note))
            job_.items[i].flags |= item_remove;
        else
            end_item(index, result);
    }
    return result;
}

void engine::settle_before_removal(int64_t index, const vandel::folder_handle& holder) {
    if (job_.changed_folders.count(index) == 0 || !vandel::sync_volume(holder)) return;
    // Every folder of that volume is on the medium now, and so is what is held there.
    const uint64_t volume = job_.items[static_cast<size_t>(index)].id.volume;
    job_.values.synced(volume);
    for (auto i = job_.changed_folders.begin(); i != job_.changed_folders.end();)
        i = job_.items[static_cast<size_t>(*i)].id.volume == volume ? job_.changed_folders.erase(i) : std::next(i);
}

void engine::remove_paths() {
    const uint32_t scheme = ced_.scheme();
    // A bin's folder or link that went takes its record with it, right after it; one that stays
    // keeps its record.
    auto settle_record = [&](int64_t entry, bool gone) {
        const auto paired = job_.bin_records.find(entry);
        if (paired == job_.bin_records.end() || job_.after_removal.count(paired->second) == 0) return;
        const int64_t record = paired->second;
        if (!gone) {
            set_flags_up(record, item_wipe | item_remove, false);
            return;
        }
        std::wstring no_heading;
        const error_code kept = wipe_listed_file(record, scheme, no_heading, true);
        if (kept != 0 && kept != err_path_not_found)
            ced_.log_warning(L"What it names was removed, but this record of it is left in the recycle bin.",
                             full_path(record), true);
    };
    bool announced = false;
    for (int64_t i = static_cast<int64_t>(job_.items.size()) - 1; i >= 0; --i) {
        const job_item item = job_.items[static_cast<size_t>(i)];
        if (item.ending != item_ending::open || (item.result != 0 && item.result != err_dir_not_empty)) continue;
        if (job_.after_removal.count(i) != 0) continue;  // goes with what it names
        if (item.flags & item_recycler) {
            // With a time limit, a bin keeps what is newer: it is not emptied.
            error_code code = item.result;
            if (code == 0 && options_.modified_before <= 0) {
                if (options_.simulate)
                    note_change();  // what the real job would do
                else
                    code = empty_bin(i);
            }
            end_item(i, code);
            continue;
        }
        if (!(item.flags & item_remove)) continue;
        if (!announced) {
            ced_.add_line(L"REMOVING PATHS...");
            announced = true;
        }
        if (item.result == 0) {
            // Taken before the item's line begins: an abort comes between two paths, never
            // inside one's line.
            check_point(false);
            if ((item.flags & item_folder) && !options_.simulate) sleep(2);
        }
        const bool line_open = options_.verbose || item.parent < 0;
        if (line_open) ced_.begin_line(shown_path(i));
        error_code code = item.result;
        std::wstring note, left;
        if (code == 0 && (item.flags & item_link) && item.link_stays != vandel::link_removable) {
            // As the analysis said: this system can't remove it alone.
            code = err_not_available;
            note = kept_link_note(item.link_stays);
        } else if (code == 0) {
            if (options_.simulate) {
                ced_.end_line(1);
                if (item.flags & item_folder) {
                    // What the real job would write: its named streams.
                    job_.status.done_bytes += item.size;
                    job_.status.pass_bytes += item.size;
                }
                note_change();  // what the real job would remove
                end_item(i, 0);
                settle_record(i, true);
                continue;
            }
            const vandel::folder_handle* holder = reach_item(i, code, note);
            const std::wstring name = folder_chain::entry_name(job_.items, i);
            if (holder && (item.flags & item_folder) && !(item.flags & item_link)) {
                // Its named streams go before it does, as a file's do, through its own handle: the
                // folder the analysis found, held only meanwhile (while it is open it can't go).
                vandel::folder_handle own;
                const auto open = [&](file_writer& w, const std::wstring& stream) -> error_code {
                    if (!own.is_open() && (!own.open(*holder, name) || own.id() != item.id)) {
                        own.close();
                        return err_access_denied;
                    }
                    return w.open_stream(own, stream, item.id, scheme);
                };
                try {
                    code = wipe_streams(*holder, name, open, note);
                } catch (const thread_interrupt&) {
                    if (!line_open) ced_.begin_line(shown_path(i));
                    ced_.end_line(3);
                    ced_.log_error(err_aborted, L"", L"", true);
                    tell_left_unprotected();
                    end_item(i, err_aborted);
                    throw;
                }
                if (code == 0) settle_before_removal(i, *holder);
            }
            vandel::held_values held;
            if (holder && code == 0) {
                file_writer remover(writer_overwrite, options_.rename_count);
                remover.set_attribute_scheme(scheme);
                code = remover.rename_and_delete(*holder, name, item.id, options_.rename_count, true);
                if (remover.altered()) note_change();
                note = remover.result_note();
                left = remover.left_note();
                held = remover.take_held();
            }
            if (code == 0) {
                // A line says OK only once its values are known on the medium.
                const bool waits = line_open && left.empty() && !held.empty();
                if (left.empty()) {
                    ced_.end_line(waits ? 4 : 1);
                } else {
                    // Told also where the quiet log lists only the roots.
                    if (!line_open) ced_.begin_line(shown_path(i));
                    ced_.end_line(2);
                    ced_.log_warning(left, L"", true);
                    end_item_kept_in_part(i, kept_part::old_copies);
                }
                tell_left_unprotected();
                end_item(i, 0);
                keep_values(i, std::move(held), waits);
                settle_record(i, true);
                continue;
            }
        }
        // A failure always names what stayed, also where the quiet log lists only the roots.
        if (code == err_dir_not_empty && item.result == err_dir_not_empty)
            note = L"It holds an entry that was kept, as that entry's line says.";
        if (!line_open) ced_.begin_line(shown_path(i));
        ced_.end_line(3);
        ced_.log_error(code, L"", note, true);
        tell_left_unprotected();
        end_item(i, code);
        settle_record(i, false);
    }
}

}  // namespace olvex
