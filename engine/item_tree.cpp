#include "engine/item_tree.h"

#include "engine/drives.h"
#include "engine/engine.h"
#include "engine/file_writer.h"
#include "vandel/file_extras.h"
#include "vandel/file_stream.h"
#include "vandel/files.h"
#include "vandel/locale.h"
#include "vandel/strings.h"

#include <algorithm>

namespace olvex {

namespace {

wchar_t fold(wchar_t c, vandel::path_style style) {
    if (style == vandel::path_style::windows && c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c - L'A' + L'a');
    return c;
}

bool match_from(const std::wstring& name, size_t n, const std::wstring& pattern, size_t p, vandel::path_style style) {
    // Iterative glob with one back-track point: the latest '*'.
    size_t star = std::wstring::npos, star_n = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            star_n = n;
        } else if (p < pattern.size() && (pattern[p] == L'?' || fold(pattern[p], style) == fold(name[n], style))) {
            ++p;
            ++n;
        } else if (star != std::wstring::npos) {
            p = star + 1;
            n = ++star_n;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    return p == pattern.size();
}

}  // namespace

void job_item::set_name(const std::wstring& text) {
    const bool wide = std::any_of(text.begin(), text.end(), [](wchar_t c) { return static_cast<uint32_t>(c) > 0xFF; });
    name.clear();
    if (wide) {
        name.reserve(text.size() * 2);
        for (wchar_t c : text) {
            name.push_back(static_cast<char>(c & 0xFF));
            name.push_back(static_cast<char>((c >> 8) & 0xFF));
        }
        flags |= item_wide;
    } else {
        name.reserve(text.size());
        for (wchar_t c : text) name.push_back(static_cast<char>(c));
        flags &= static_cast<uint16_t>(~item_wide);
    }
}

std::wstring job_item::name_text() const {
    std::wstring text;
    if (flags & item_wide) {
        text.reserve(name.size() / 2);
        for (size_t i = 0; i + 1 < name.size(); i += 2)
            text.push_back(static_cast<wchar_t>(static_cast<uint8_t>(name[i]) | (static_cast<uint8_t>(name[i + 1]) << 8)));
    } else {
        text.reserve(name.size());
        for (char c : name) text.push_back(static_cast<wchar_t>(static_cast<uint8_t>(c)));
    }
    return text;
}

bool wildcard_match(const std::wstring& name, const std::wstring& pattern, vandel::path_style style) {
    if (match_from(name, 0, pattern, 0, style)) return true;
    // The system's old rule: "x.*" also names "x" itself, so "*.*" names everything.
    if (style == vandel::path_style::windows && pattern.size() >= 2 &&
        pattern.compare(pattern.size() - 2, 2, L".*") == 0 && name.find(L'.') == std::wstring::npos)
        return match_from(name, 0, pattern.substr(0, pattern.size() - 2), 0, style);
    return false;
}

bool has_wildcards(const std::wstring& text) { return text.find_first_of(L"*?") != std::wstring::npos; }

// ---- The engine's item tree ----

std::wstring engine::full_path(int64_t index) const {
    std::vector<int64_t> chain;
    for (int64_t i = index; i >= 0; i = job_.items[static_cast<size_t>(i)].parent) chain.push_back(i);
    std::wstring path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) path += job_.items[static_cast<size_t>(*it)].name_text();
    return path;
}

void engine::set_flags_up(int64_t index, uint16_t flags, bool set) {
    for (int64_t i = index; i >= 0; i = job_.items[static_cast<size_t>(i)].parent) {
        job_item& item = job_.items[static_cast<size_t>(i)];
        item.flags = set ? static_cast<uint16_t>(item.flags | flags) : static_cast<uint16_t>(item.flags & ~flags);
    }
}

namespace {

// The bytes the named data streams of the file or folder at path add to the job's, each rounded
// up as a file's content is.
int64_t stream_bytes(const std::wstring& path) {
    std::vector<vandel::named_stream> streams;
    vandel::list_named_streams(path, streams);
    uint64_t bytes = 0;
    for (const vandel::named_stream& stream : streams) bytes += round_up(stream.size, 4096);
    return static_cast<int64_t>(bytes);
}

// Gives the item what the analysis found of its entry.
void record(job_item& item, const struct vandel::file_info& info) {
    item.id = info.id;
    item.links = info.links;
    item.write_time = info.write_time;
    item.special = info.special;
    item.link_stays = info.link_stays;
    if (info.reparse_point) item.flags |= item_link;
    if (info.attributes & vandel::attr_read_only) item.flags |= item_read_only;
    if (info.attributes & vandel::attr_sparse) item.flags |= item_sparse;
}

// Returns what each pass over the file name of holder writes, as its writer will count it; bytes
// (its length rounded up) where it can't be opened or is not the file id any more.
uint64_t pass_bytes_of(const vandel::folder_handle& holder, const std::wstring& name, const vandel::file_id& id,
                       uint64_t bytes) {
    vandel::file_stream file;
    if (!file.open_at(holder, name, vandel::open_read | vandel::open_share_read_write) || file.id() != id) return bytes;
    std::vector<vandel::file_run> runs;
    pass_runs(file, static_cast<uint64_t>(file.size()), 4096, runs);
    return run_bytes(runs);
}

}  // namespace

std::wstring two_entries_text(const std::wstring& written) {
    const std::wstring shown = vandel::remove_trailing_separator(vandel::plain_path(written));
    const std::wstring read = vandel::file_name_part(vandel::trim_names(shown), true);
    return L"Two entries answer to this name: \"" + vandel::file_name_part(shown, true) +
           L"\" as it is written and \"" + read +
           L"\" as Windows reads it. Which one was meant can't be told, so neither is touched. To choose one, write "
           L"\\\\?\\ before its full path: Windows then takes the name as it is written.";
}

void engine::item_from_path(const std::wstring& path, const std::wstring& parent_folder, int64_t parent) {
    const std::wstring full = parent_folder.empty() ? path : vandel::add_trailing_separator(parent_folder) + path;
    job_item item;
    item.parent = parent;
    struct vandel::file_info info;
    const int kind = vandel::file_info(full, info);
    if (parent < 0 && two_entries_.count(path) != 0) {
        // Two entries answer to what was typed: which one was meant can't be told.
        item.set_name(path);
        item.result = err_invalid_input;
    } else if (kind != vandel::kind_folder && kind != vandel::kind_missing && !full.empty() &&
        vandel::is_path_separator(full.back())) {
        // A separator at the end names a folder, and this is none: as the shell says "Not a
        // directory", nothing is wiped, and the analysis names it.
        item.set_name(path);
        item.result = err_invalid_input;
    } else if (kind == vandel::kind_folder) {
        record(item, info);
        item.flags |= item_folder;
        item.flags &= static_cast<uint16_t>(~item_read_only);
        item.set_name(vandel::add_trailing_separator(path));
    } else if (kind == vandel::kind_file) {
        record(item, info);
        item.set_name(path);
        item.size = static_cast<int64_t>(info.size);
        if (info.reparse_point && info.named.known) job_.link_targets[static_cast<int64_t>(job_.items.size())] = info.named;
    } else {
        item.set_name(path);
        const std::wstring folder = vandel::directory_part(full);
        if ((!folder.empty() && !vandel::is_directory(folder)) || !has_wildcards(vandel::file_name_part(full, true)))
            item.result = err_path_not_found;
        else
            item.flags |= item_pattern;
    }
    job_.items.push_back(std::move(item));
}

int engine::expand_folder(const std::wstring& folder, int64_t parent, const std::wstring& pattern) {
    // Listed through its open handle: a folder that became a link since it was looked at, or
    // was replaced, is not listed, and no path length limits how deep the tree goes.
    vandel::folder_handle own;
    const vandel::folder_handle* dir = nullptr;
    if (parent >= 0) {
        if (job_.folders.folder(job_.items, parent, dir) != folder_chain::reached) return -1;
    } else if (own.open(folder.empty() ? L"." : folder)) {
        dir = &own;
    }
    std::vector<vandel::folder_entry> entries;
    if (!dir || dir->list(entries) < 0) return -1;
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return vandel::comp_fn<std::wstring>()(a.name, b.name);
    });
    const bool every = pattern.empty() || pattern == L"*";
    bool matched = false;
    for (const auto& e : entries) {
        if (!every && !wildcard_match(e.name, pattern)) continue;
        matched = true;
        job_item item;
        item.parent = parent;
        std::wstring name = parent >= 0 || folder.empty() ? e.name : vandel::add_trailing_separator(folder) + e.name;
        if (e.info.kind == vandel::kind_missing) {
            // There, but out of reach: counted as inaccessible, never silently passed over.
            item.result = err_access_denied;
        } else {
            record(item, e.info);
            if (e.info.kind == vandel::kind_folder) {
                item.flags |= item_folder;
                name = vandel::add_trailing_separator(name);
            } else {
                item.size = static_cast<int64_t>(e.info.size);
                if (e.info.reparse_point && e.info.named.known)
                    job_.link_targets[static_cast<int64_t>(job_.items.size())] = e.info.named;
                // A listing that doesn't count a file's names (Windows): the entry itself does.
                struct vandel::file_info own;
                if (e.info.links == 0 && !e.info.reparse_point && dir->entry(e.name, own) == vandel::kind_file &&
                    own.id == e.info.id)
                    item.links = own.links;
            }
        }
        item.set_name(name);
        job_.items.push_back(std::move(item));
    }
    return every || matched ? 1 : 0;
}

const vandel::folder_handle* engine::reach_item(int64_t index, error_code& code, std::wstring& note,
                                                struct vandel::file_info* found) {
    struct vandel::file_info info;
    const vandel::folder_handle* holder = nullptr;
    int why = job_.folders.holder(job_.items, index, holder);
    if (why == folder_chain::reached) {
        const int kind = holder->entry(folder_chain::entry_name(job_.items, index), info);
        why = folder_chain::compare(job_.items[static_cast<size_t>(index)], kind, info);
    }
    if (found) *found = info;
    code = 0;
    note.clear();
    switch (why) {
    case folder_chain::reached: return holder;
    case folder_chain::missing: code = err_path_not_found; break;
    case folder_chain::changed:
        code = err_access_denied;
        note = changed_note();
        break;
    default:
        code = err_access_denied;
        note = L"The folder that holds it could not be opened.";
        break;
    }
    return nullptr;
}

int32_t engine::tally_results() {
    job_status& st = job_.status;
    bool failed = false, not_failed = false, kept = false, unconfirmed = job_.unconfirmed;
    // Every item to the last: a job stopped at its first failure still failed at those it left
    // behind (the folders that keep what stayed), whose errors are the job's too.
    for (const job_item& item : job_.items) {
        if (!item.takes_part()) continue;
        st.errors |= static_cast<uint32_t>(item.result);
        (item.result != 0 ? failed : not_failed) = true;
        if (item.ending == item_ending::kept_in_part) kept = true;
        if (item.ending == item_ending::unconfirmed) unconfirmed = true;
    }
    st.unconfirmed = false;
    if (failed && (!not_failed || options_.abort_on_error)) return state_failed;
    if (st.errors != 0 || st.bad_write_bytes != 0 || st.bad_verify_bytes != 0 || job_.incomplete || kept)
        return state_partly_done;
    st.unconfirmed = unconfirmed;
    return unconfirmed ? state_partly_done : state_done;
}

void engine::pair_bin_records() {
    if (options_.job_type != job_recycler) return;
    std::vector<job_item>& items = job_.items;
    // Every entry of the bins by its path inside its bin, without a folder's trailing separator, and
    // that bin's item; the plain files among them, which may be records, by that path.
    std::map<std::pair<int64_t, std::wstring>, int64_t> files;
    std::vector<std::pair<int64_t, std::wstring>> where(items.size(), {-1, std::wstring()});
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].flags & item_pattern) continue;
        int64_t bin = static_cast<int64_t>(i);
        while (items[static_cast<size_t>(bin)].parent >= 0) bin = items[static_cast<size_t>(bin)].parent;
        const std::wstring path = vandel::remove_trailing_separator(full_path(static_cast<int64_t>(i)));
        const std::wstring folder = items[static_cast<size_t>(bin)].name_text();
        if (bin == static_cast<int64_t>(i) || path.compare(0, folder.size(), folder) != 0) continue;
        where[i] = {bin, path.substr(folder.size())};
        if (!(items[i].flags & (item_folder | item_link))) files[where[i]] = static_cast<int64_t>(i);
    }
    const uint16_t wipe_and_remove = item_wipe | item_remove;
    for (size_t i = 0; i < items.size(); ++i) {
        if (where[i].first < 0) continue;
        const std::wstring listed_by = recycle_bin_record(where[i].second);
        const auto found = listed_by.empty() ? files.end() : files.find({where[i].first, listed_by});
        if (found == files.end()) continue;
        const int64_t r = found->second;
        job_item& record = items[static_cast<size_t>(r)];
        if (record.result != 0) continue;
        // A file goes with its wipe; a folder or a link with its removal, once all it holds is gone.
        const bool wiped = (items[i].flags & item_wipe) != 0;
        const bool goes = items[i].result == 0 && (items[i].flags & (item_wipe | item_remove));
        // The record's own time doesn't decide: what is older than the limit goes with its record,
        // however recently it was deleted; what stays keeps it.
        if (goes && !(record.flags & item_wipe)) {
            record.flags |= wipe_and_remove;
            record.size = static_cast<int64_t>(round_up(static_cast<uint64_t>(record.size), 4096));
            job_.status.total_bytes += record.size;
        } else if (!goes && (record.flags & item_wipe)) {
            set_flags_up(r, wipe_and_remove, false);
            job_.status.total_bytes -= record.size;
        }
        if (!goes) continue;
        job_.bin_records[static_cast<int64_t>(i)] = r;
        job_.paired_records.insert(r);
        if (!wiped) job_.after_removal.insert(r);
    }
}

bool engine::analyse() {
    job_status& st = job_.status;
    std::vector<job_item>& items = job_.items;
    const int32_t type = options_.job_type;
    const bool tree = type == job_files || type == job_recycler;

    ced_.add_line(L"ANALYZING PATHS...", true);
    st.path_count = static_cast<int64_t>(paths_.size());
    if (type == job_files) ced_.add_line(job_title(true), true);
    if (dropped_ > 0)
        ced_.add_line(L"Note. Paths given twice or inside another given folder are taken once (" +
                          std::to_wstring(dropped_) + L" dropped)",
                      true);
    items.clear();

    for (size_t i = 0; i < paths_.size() || i < items.size(); ++i) {
        check_point(false);
        if (i < paths_.size() && !paths_[i].empty()) {
            if (type == job_files)
                item_from_path(paths_[i], L"", -1);
            else if (!add_target_item(paths_[i]))
                return false;
        }
        if (!tree || i >= items.size()) continue;

        const int64_t index = static_cast<int64_t>(i);
        const std::wstring p = full_path(index);
        const uint16_t flags = items[i].flags;
        if (items[i].result != 0) {
            std::wstring why = L"Failed to retrieve path details.";
            if (two_entries_.count(p) != 0)
                why = two_entries_text(p);
            else if (items[i].result == err_invalid_input)
                why = L"Not a directory: the path ends in a separator, but what it names is no folder.";
            ced_.log_error(items[i].result, p, why, true);
            if (!items[i].takes_part()) items[i].flags |= item_failed;
            end_item(index, items[i].result);
        } else if (flags & item_pattern) {
            const int listed = expand_folder(vandel::directory_part(p), -1, vandel::file_name_part(p, true));
            if (listed < 0) {
                // Nothing it names can be seen, let alone wiped: the job must not read as done.
                items[i].flags |= item_failed;
                end_item(index, err_access_denied);
                ced_.log_error(err_access_denied, p, L"Failed to get directory listing.", true);
            } else if (listed == 0) {
                // Nothing to wipe is not what was asked for: the job must not read as done.
                items[i].flags |= item_failed;
                end_item(index, err_path_not_found);
                ced_.log_error(err_path_not_found, p, L"Nothing matches the wildcard.", true);
            }
        } else if (flags & item_folder) {
            if (options_.leave_dirs || (flags & item_recycler))
                items[i].flags &= static_cast<uint16_t>(~item_remove);
            else
                items[i].flags |= item_remove;
            if (flags & item_link) {
                // Never listed: what a link names was not chosen, nor is another file system.
                if (type == job_files) {
                    st.warnings |= warn_links;
                    ced_.log_warning(items[i].special == vandel::special_mount
                                         ? L"Directory is a mount point: another file system is mounted on it. It "
                                           L"is not entered, and nothing on that file system is wiped."
                                         : link_warning(index),
                                     p, true);
                }
            } else if (expand_folder(p, index, L"*") < 0) {
                if (type == job_files) {
                    end_item(index, err_access_denied);
                    ced_.log_error(err_access_denied, p, L"Failed to get directory listing.", true);
                } else {
                    items[i].flags &= static_cast<uint16_t>(~item_remove);
                }
            } else if (items[i].flags & item_remove) {
                // Its named data streams are wiped before it goes.
                items[i].size = stream_bytes(vandel::remove_trailing_separator(p));
                st.total_bytes += items[i].size;
            }
        } else {
            analyse_file(index, p);
        }
    }

    pair_bin_records();
    count_names();
    tell_links_to_job_files();
    for (const job_item& item : items) {
        if (!item.takes_part()) continue;
        ++st.item_count;
        if (item.result == 0) {
            if (!tree)
                ++st.drive_count;
            else if (item.flags & item_folder)
                ++st.dir_count;
            else
                ++st.file_count;
            if (item.flags & item_remove) ++st.remove_count;
        } else if (options_.abort_on_error) {
            return false;
        }
    }

    const int32_t c = tally_results();
    ced_.log_analysis_summary(st);
    if (tree) {
        std::vector<std::wstring> notes;
        if (options_.modified_before > 0)
            notes.push_back(L"Only files modified before " +
                            vandel::current_locale().date_time_text_w(options_.modified_before, 4, false) +
                            L" will be removed");
        if (options_.leave_dirs) notes.push_back(L"Empty directories will not be removed");
        if (!notes.empty()) {
            ced_.add_line(L"Notes");
            for (const auto& note : notes) ced_.add_line(note);
        }
    }
    if (st.failed_count != 0 || c == state_failed || (st.warnings & warn_incomplete)) {
        st.warnings |= warn_incomplete;
        ced_.log_warning(warning_text(warn_incomplete), L"", false);
    } else if (st.item_count == 0) {
        st.warnings |= warn_nothing_to_do;
        ced_.log_warning(warning_text(warn_nothing_to_do), L"", false);
    }
    ced_.add_blank_line();
    ced_.set_status(st);
    return c != state_failed;
}

void engine::analyse_file(int64_t index, const std::wstring& p) {
    job_status& st = job_.status;
    job_item& item = job_.items[static_cast<size_t>(index)];
    const uint16_t wipe_and_remove = item_wipe | item_remove;
    if (options_.job_type == job_recycler) {
        int64_t bin = index;
        while (job_.items[static_cast<size_t>(bin)].parent >= 0) bin = job_.items[static_cast<size_t>(bin)].parent;
        const std::wstring folder = job_.items[static_cast<size_t>(bin)].name_text();
        // Only by its place in the bin: a user's file of the same name is wiped like any other.
        if (p.compare(0, folder.size(), folder) == 0 && is_bin_setting(p.substr(folder.size()))) {
            set_flags_up(index, wipe_and_remove, false);
            return;
        }
    }
    if (options_.modified_before > 0) {
        // A file whose time can't be told may be newer than the limit: it stays.
        if (item.write_time == -1 || item.write_time >= options_.modified_before) {
            set_flags_up(index, wipe_and_remove, false);
            return;
        }
    }
    // A pass rounds a file up to whole blocks; an empty one holds nothing to write.
    if (item.size != 0) item.size = static_cast<int64_t>(round_up(static_cast<uint64_t>(item.size), 4096));
    if (item.flags & item_link) {
        // Only the name goes; what it names (or, on POSIX, the device, FIFO or socket) is never written.
        item.flags |= item_remove;
        if (options_.job_type == job_files) {
            static const wchar_t* const special[] = {L"a device node", L"a FIFO", L"a socket"};
            const bool link = item.special < vandel::special_device || item.special > vandel::special_socket;
            st.warnings |= warn_links;
            // Whether it can go depends on whether this job removes what it names: told once all is known.
            if (link && item.link_stays == vandel::link_removable && job_.link_targets.count(index) != 0) return;
            ced_.log_warning(link ? link_warning(index)
                                  : L"File is " + std::wstring(special[item.special - 1]) + L". Only its name will be removed.",
                             p, true);
        }
        return;
    }
    if (item.flags & item_sparse) {
        // Its holes hold nothing to write: the job is as large as what it holds on the medium.
        error_code code = 0;
        std::wstring note;
        if (const vandel::folder_handle* holder = reach_item(index, code, note))
            item.size = static_cast<int64_t>(pass_bytes_of(*holder, folder_chain::entry_name(job_.items, index), item.id,
                                                           static_cast<uint64_t>(item.size)));
    }
    item.size += stream_bytes(p);  // its named data streams are wiped with it
    item.flags |= wipe_and_remove;
    st.total_bytes += item.size;
    if ((item.flags & item_read_only) && options_.job_type == job_files) {
        st.warnings |= warn_read_only;
        ced_.log_warning(L"Read-only file will be removed.", p, true);
    }
}

std::wstring engine::link_warning(int64_t index) const {
    const job_item& item = job_.items[static_cast<size_t>(index)];
    const std::wstring link = std::wstring((item.flags & item_folder) ? L"Directory" : L"File") + L" is a symbolic link";
    if (item.link_stays == vandel::link_removable) return link + L". Only the link will be removed.";
    std::wstring text = kept_link_text(item.link_stays, link, false);
    const int64_t parent = item.parent;
    if (parent >= 0 && (job_.items[static_cast<size_t>(parent)].flags & item_remove))
        text += L" The folder that holds it stays with it.";
    return text;
}

void engine::tell_links_to_job_files() {
    if (options_.job_type != job_files || job_.link_targets.empty()) return;
    std::set<vandel::file_id> removed;
    for (const job_item& item : job_.items)
        if (!(item.flags & (item_folder | item_link)) && (item.flags & item_remove) && item.result == 0 && item.id.known)
            removed.insert(item.id);
    for (const auto& [index, named] : job_.link_targets) {
        job_item& item = job_.items[static_cast<size_t>(index)];
        if (item.result != 0 || !(item.flags & item_remove) || item.link_stays != vandel::link_removable) continue;
        // The system removes the link only while what it names is there: where this job removes
        // that first, the link stays.
        if (removed.count(named) != 0) item.link_stays = link_loses_target;
        ced_.log_warning(link_warning(index), full_path(index), true);
    }
}

void engine::count_names() {
    std::vector<job_item>& items = job_.items;
    job_status& st = job_.status;
    const file_names::counted found = job_.names.count(items);
    // An item's size is what it adds to the bytes to write.
    auto unwritten = [&](int64_t i) {
        st.total_bytes -= items[static_cast<size_t>(i)].size;
        items[static_cast<size_t>(i)].size = 0;
    };
    for (int64_t i : found.repeated) {
        items[static_cast<size_t>(i)].flags &= static_cast<uint16_t>(~(item_wipe | item_remove));
        unwritten(i);
    }
    for (int64_t i : found.unwritten) unwritten(i);
    for (int64_t i : found.shared) {
        st.warnings |= warn_incomplete;
        ced_.log_warning(L"File has other names (hard links) outside the job, which hold its content: its content "
                         L"will not be overwritten, only this name will be removed.",
                         full_path(i), true);
    }
}

}  // namespace olvex
