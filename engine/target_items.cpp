// The job types whose targets are not files and folders: volumes, devices, the free space of a
// volume and recycle bins. Everything about the targets comes from drives.h (the target provider).
#include "engine/engine.h"

#include "engine/cleaner.h"
#include "engine/drive_writer.h"
#include "engine/drives.h"
#include "engine/targets.h"
#include "vandel/files.h"
#include "vandel/strings.h"
#include "vandel/volume_reach.h"
#include "vandel/version.h"
#include "vandel/wine.h"

#include <algorithm>

namespace olvex {

namespace {

std::wstring size_text(uint64_t bytes) { return vandel::format_bytes<std::wstring>(bytes); }

// Why a recycle bin the job was to empty stays as it is.
std::wstring not_emptied_note() {
    // The note depends only on whether the process runs under Wine; both callers log it with the
    // error code after an emptying of a bin fails.
    if (vandel::under_wine())
        return L"Under Wine the system's emptying of a recycle bin deletes the Linux Trash of the home folder, "
               L"unwritten, instead of this bin: it is not used, and the recycle bin was not emptied.";
    return L"The recycle bin could not be emptied.";
}

// Tells what becomes of a work folder an earlier cleaning left, before the job writes anything
// (done false), or once its removal was tried. Returns whether the free space it holds stays
// uncleaned (a warning, once done).
bool tell_leftover(ced& log, const cleaner::leftover& l, bool done) {
    const std::wstring folder =
        L"A work folder that an earlier cleaning of this volume left when it was stopped before its end";
    // For example files 3 gives "3 work files (" followed by the formatted bytes and ")"; exactly
    // one file gives the singular "work file (" with no count.
    const std::wstring files = (l.files == 1 ? L"work file (" : std::to_wstring(l.files) + L" work files (") +
                               size_text(l.bytes) + L")";
    const bool one = l.files == 1;
    const std::wstring cleaned = one ? L": its space is cleaned with the rest of the free space."
                                     : L": their space is cleaned with the rest of the free space.";
    // The outer choice is done: once done, the count picks " was removed" or " were removed";
    // before the job writes, both counts read " will be removed".
    const wchar_t* const went = done ? one ? L" was removed" : L" were removed" : L" will be removed";
    // With no work files this stays empty, so the held and others branches below then say nothing
    // of files.
    const std::wstring removed = l.files == 0 ? std::wstring() : L" Its " + files + went + cleaned;
    // A few names tell the user which folder it is; all of them would drown the log.
    constexpr size_t shown = 10;
    // At most ten of the other names are kept, in their listed order; with 13 others the log shows
    // ten names and then "and 3 more".
    std::vector<std::wstring> names(l.others.begin(), l.others.begin() + std::min(shown, l.others.size()));
    if (l.others.size() > shown) names.push_back(L"and " + std::to_wstring(l.others.size() - shown) + L" more");
    const std::wstring others = vandel::join(names, L", ");
    const std::wstring also_others =
        others.empty() ? std::wstring()
                       : L" It also holds what this program can't tell as its own, which stays: " + others + L".";

    std::wstring text;
    // A failed removal (result) or files held open both keep the folder, but the caller hears of
    // it only once done, because the return value is stays && done.
    const bool stays = l.result != 0 || l.held != 0;
    // The branches are tried in this order and only the first that matches writes the text; a
    // nonzero result before done falls through to the held, others and file-count cases.
    if (l.result != 0 && done) {
        // Its files keep their blocks, and whatever those held before.
        text = folder + L" could not be removed: the free space it holds is not cleaned." + also_others;
    } else if (l.held != 0) {
        const std::wstring held = l.held == 1 ? std::wstring(L"one of its work files is")
                                              : std::to_wstring(l.held) + L" of its work files are";
        text = folder + L" stays: " + held + L" held open by another program, and the free space " +
               (l.held == 1 ? L"it holds" : L"they hold") + L" is not cleaned." + removed + also_others;
    } else if (!l.others.empty()) {
        text = folder + L" stays, with what it holds that this program can't tell as its own: " + others + L"." +
               removed;
    } else if (l.files == 0) {
        text = folder + (done ? L" was removed; it held no work file." : L" will be removed; it holds no work file.");
    } else {
        text = folder + (done ? L" was removed, with its " : L" will be removed, with its ") + files + cleaned;
    }
    // A folder that stays after the removal was tried is a warning naming its path; every other
    // case is two plain lines, the note and then the path.
    if (stays && done) {
        log.log_warning(text, l.path, false);
    } else {
        log.add_line(L"Note. " + text);
        log.add_line(L"Path: " + vandel::plain_path(l.path));
    }
    return stays && done;
}

}  // namespace

// A job over all recycle bins with several_ set is titled "Multiple" without looking at any path;
// otherwise each path becomes one entry, joined with ", ".
std::wstring engine::target_title(bool all_bins) const {
    const int32_t type = options_.job_type;
    if (type == job_recycler && all_bins && several_) return L"Multiple";
    std::vector<std::wstring> entries;
    for (const std::wstring& path : paths_) {
        drive_info info;
        if (type == job_devices)
            query_device_info(path, info, false);
        else
            query_volume_info(path, info, false);
        // Only an empty id drops a path: the query's own return value is not looked at, so a
        // partial answer with an id still gives an entry.
        if (info.id.empty()) continue;
        if (type == job_devices) {
            entries.push_back(info.id + L" (" + size_text(info.size) + L")");
        } else if (type == job_recycler) {
            // A bin's entry is just its id in brackets, with a leading space and no size or kind.
            entries.push_back(L" (" + info.id + L")");
        } else {
            // A volume with no kind text is shown by its id alone, otherwise as kind then id in
            // brackets.
            const std::wstring kind = drive_type_text(info.kind, L"");
            entries.push_back(kind.empty() ? info.id : kind + L" (" + info.id + L")");
        }
    }
    return vandel::join(entries, L", ");
}

std::vector<std::wstring> engine::all_recycle_bins() { return list_recycle_bins(false); }

bool engine::is_bin_setting(const std::wstring& rel) { return is_recycle_bin_setting(rel); }

// The item gets the index it will hold once pushed, so identities and end_item refer to it by that
// index. Job types other than the four below add nothing and return false.
bool engine::add_target_item(const std::wstring& path) {
    job_status& st = job_.status;
    const int64_t index = static_cast<int64_t>(job_.items.size());
    job_item item;
    // The lines above an error name the target.
    auto fail = [&](error_code code, const std::wstring& note) {
        item.result = code;
        ced_.log_error(code, L"", note, false);
    };
    switch (options_.job_type) {
    case job_volumes: {
        const std::wstring root = volume_root(path);
        item.set_name(root);
        item.flags = item_volume;
        ced_.add_line(L"VOLUME: (" + root + L")");
        // A volume must have a non-empty root, a drive kind other than kind_none, and path must be
        // that volume's root itself.
        if (root.empty() || drive_kind(root) == kind_none || !is_volume_root(path)) {
            fail(err_path_not_found, L"Volume path is invalid");
        } else if (is_system_volume(root)) {
            fail(err_access_denied, L"Wiping the system volume is prohibited");
        } else {
            std::wstring serial, identity;
            uint64_t size = 0;
            // A result of 2 fails at once. For any other result the size probe_target gave has
            // already been added to the job's total before the rest is checked.
            const int32_t found = probe_target(root, serial, size, identity);
            ced_.add_line(L"Serial: " + serial);
            ced_.add_line(L"Free  : " + size_text(size));
            if (found == 2) {
                fail(err_access_denied, L"Failed to access volume information");
            } else {
                st.total_bytes += static_cast<int64_t>(size);
                // Only a result of 0 keeps the identity for the wipe. Any other value fails:
                // err_not_available when targets() finds no device for the root,
                // err_admin_required otherwise.
                if (found == 0)
                    job_.identities[index] = identity;
                else if (targets().volume_device(root).empty())
                    // A file system of memory or of the network: no block device holds it.
                    fail(err_not_available, L"This volume has no block device of its own; it can't be wiped as a whole");
                else
                    fail(err_admin_required, L"Insufficient privileges to write to this drive");
            }
        }
        ced_.add_blank_line();
        break;
    }
    case job_devices: {
        const std::wstring number = parse_device_id(path, true);
        item.set_name(number);
        item.flags = item_device;
        ced_.add_line(L"DEVICE: " + number);
        drive_info info;
        // Failures are told apart as an empty device number, a query that failed with no id at
        // all, or a query that failed with an id. Only then is the system device refused.
        if (number.empty()) {
            fail(err_invalid_input, L"Device ID is invalid");
        } else if (!query_device_info(number, info, true)) {
            // No record at all: there is no such device.
            if (info.id.empty())
                fail(err_invalid_input, L"Device ID is invalid");
            else
                fail(err_access_denied, L"Failed to access device information");
        } else {
            ced_.add_line(L"Serial: " + info.detail);
            ced_.add_line(L"Free  : " + size_text(info.size));
            std::wstring serial, identity;
            uint64_t size = 0;
            if (info.is_system) {
                fail(err_access_denied, L"Wiping the system device is prohibited");
            } else {
                const int32_t found = probe_target(number, serial, size, identity);
                // The size added to the total is the one from query_device_info; the size
                // probe_target returns is not used here.
                if (found == 0) {
                    st.total_bytes += static_cast<int64_t>(info.size);
                    job_.identities[index] = identity;
                } else if (found == 1) {
                    fail(err_admin_required, L"Insufficient privileges to write to this drive");
                } else {
                    fail(err_access_denied, L"Failed to access device information");
                }
            }
        }
        ced_.add_blank_line();
        break;
    }
    case job_free_space: {
        item.set_name(path);
        item.flags = item_free_space;
        ced_.add_line(L"VOLUME: (" + volume_root(path) + L")");
        struct vandel::volume_info info;
        // The path must be a directory and volume_info must succeed. The item is then walked as a
        // folder, and the volume's free bytes count toward the total.
        if (vandel::is_directory(path) && vandel::volume_info(path, info)) {
            item.flags |= item_folder;
            st.total_bytes += static_cast<int64_t>(info.free_bytes);
            ced_.add_line(L"Serial: " + volume_serial_text(info.serial_number));
            ced_.add_line(L"Free  : " + size_text(info.free_bytes));
            // Told before anything is written, in a simulation too.
            for (const cleaner::leftover& l : cleaner::find_leftovers(path)) tell_leftover(ced_, l, false);
        } else {
            fail(err_path_not_found, L"Volume path is invalid");
        }
        ced_.add_blank_line();
        break;
    }
    case job_recycler: {
        // An empty folder means the volume has no bin. The error depends on whether path exists as
        // a directory. A found bin adds nothing to total_bytes here, and only the failing branch
        // writes the blank line.
        const std::wstring folder = recycler_folder(path);
        item.flags = item_recycler;
        if (!folder.empty()) {
            struct vandel::file_info info;
            vandel::file_info(folder, info);
            item.id = info.id;  // the bin is walked like any folder tree, checked like one
            // Its entries' names are taken as listed: "$RAB12CD." is never "$RAB12CD".
            item.set_name(vandel::verbatim_system_path(folder));
            item.flags |= item_folder;
            ced_.add_line(L"Recycler: " + folder);
        } else {
            // The item keeps the path given, so that its error names it.
            item.set_name(path);
            ced_.add_line(L"Volume: (" + volume_root(path) + L")");
            if (vandel::is_directory(path))
                fail(err_invalid_input, L"This volume does not have a recycler");
            else
                fail(err_path_not_found, L"Volume path is invalid");
            ced_.add_blank_line();
        }
        break;
    }
    default: return false;
    }
    // The result is read before item is moved into the list, because the moved-from item can no
    // longer be relied on.
    const error_code failed = item.result;
    job_.items.push_back(std::move(item));
    if (failed != 0) end_item(index, failed);
    return true;
}

// The flags pick the target type in a fixed order: volume, then device, and any item with neither
// flag goes to clean_free_space. An item with no recorded identity passes an empty one.
error_code engine::wipe_target_item(int64_t index, uint32_t scheme) {
    const uint16_t flags = job_.items[static_cast<size_t>(index)].flags;
    const std::wstring path = full_path(index);
    const auto known = job_.identities.find(index);
    const std::wstring identity = known == job_.identities.end() ? std::wstring() : known->second;
    // Looked at before anything is written (a volume's device is known only while it is mounted).
    left_behind left{{}, static_cast<uint64_t>(index)};
    if (flags & item_volume) {
        // The volume's reach comes from its root; a device's reach comes from the path its query
        // reports; any other target's reach comes from its own path.
        left.reach = vandel::find_device_reach(volume_root(path, true), &job_.below);
        return wipe_volume(path, scheme, identity, left);
    }
    if (flags & item_device) {
        drive_info device;
        query_device_info(path, device, false);
        left.reach = vandel::find_device_reach(device.path, &job_.below);
        return wipe_device(path, scheme, identity, left);
    }
    left.reach = vandel::find_volume_reach(path, &job_.below);
    return clean_free_space(path, scheme, options_.empty_recycler != 0, left);
}

error_code engine::wipe_volume(const std::wstring& path, uint32_t scheme, const std::wstring& identity,
                               const left_behind& left) {
    ced_.add_line(L"VOLUME: (" + vandel::remove_trailing_separator(path) + L")");
    // A simulation logs its result and returns 0 before any writer is opened; otherwise
    // drive_poller runs the opened writer and its code is the item's result.
    if (simulated_target(L"Wiping Volume", left)) return 0;
    drive_writer writer;
    writer.open_volume(path, scheme, identity);
    return drive_poller(writer, L"Wiping Volume", nullptr, &left);
}

error_code engine::wipe_device(const std::wstring& path, uint32_t scheme, const std::wstring& identity,
                               const left_behind& left) {
    ced_.add_line(L"PHYSICAL DEVICE: " + path);
    // This follows the same order as wipe_volume, but opens the physical device instead.
    if (simulated_target(L"Wiping Device", left)) return 0;
    drive_writer writer;
    writer.open_device(path, scheme, identity);
    return drive_poller(writer, L"Wiping Device", nullptr, &left);
}

error_code engine::clean_free_space(const std::wstring& path, uint32_t scheme, bool empty_recycler,
                                    const left_behind& left) {
    ced_.add_line(L"VOLUME: (" + vandel::remove_trailing_separator(path) + L")");
    if (empty_recycler) {
        ced_.begin_line(L"Emptying Recycler");
        // Not the item's result: the free space is cleaned all the same.
        const error_code code = options_.simulate ? 0 : empty_recycle_bin(path);
        if (code == 0) {
            note_change();  // a simulation: what the real job would do
            ced_.end_line(1);
        } else {
            // What was asked for first was not done: no clean success, however the fill ends.
            job_.incomplete = true;
            ced_.end_line(3);
            ced_.log_error(code, L"", not_emptied_note(), true);
        }
    }
    // The emptying of the bin comes before this check, so a simulated job still logs its "Emptying
    // Recycler" line.
    if (simulated_target(L"Cleaning Free Space", left)) return 0;
    cleaner c;
    c.open(path, scheme);
    // Leftovers are told after open, with done true: an altered one counts as a change, and one
    // that stays makes the job incomplete, whatever the fill returns.
    for (const cleaner::leftover& l : c.leftovers()) {
        if (l.altered) note_change();
        if (tell_leftover(ced_, l, true)) job_.incomplete = true;
    }
    // The cleaner is passed twice, both as the writer the poller drives and as its second
    // argument.
    return drive_poller(c, L"Cleaning Free Space", &c, &left);
}

// Returns false outside a simulation. Otherwise it stands in for the whole write: it reports what
// the target's reach would leave, and marks the job unconfirmed unless the reach is in_place.
bool engine::simulated_target(const std::wstring& caption, const left_behind& left) {
    if (!options_.simulate) return false;
    ced_.add_line(caption, true);
    const bool stays = left.reach.reach != vandel::overwrite_reach::in_place;
    tell_left_behind(left, left.reach.reach);
    if (stays) job_.unconfirmed = true;
    ced_.add_line(stays ? L"Finished" : L"Finished OK", true);
    note_change();  // where the real job would write
    // A fixed 1024 bytes is added to both the done and the pass counts, whatever the target's
    // size.
    job_.status.done_bytes += 1024;
    job_.status.pass_bytes += 1024;
    return true;
}

// Anything found in the bin now skips the emptying, and the job is only marked incomplete: the
// item's result stays 0. A failed emptying returns its code after logging it under the item's
// shown path.
error_code engine::empty_bin(int64_t index) {
    const std::wstring path = full_path(index);
    // What the job wiped is gone: anything the bin still holds came after the analysis, and the
    // system's emptying would delete it unwritten.
    if (recycle_bin_has_items(path)) {
        ced_.log_warning(L"Something was put in this recycle bin while the job ran. It was not wiped, so the bin was "
                         L"not emptied: wipe the recycle bin again.",
                         path, true);
        job_.incomplete = true;
        return 0;
    }
    const error_code code = empty_recycle_bin(path);
    // This is told after every emptying the job tries, whether it succeeded or failed.
    tell_left_unprotected();
    if (code == 0) {
        note_change();
        return 0;
    }
    ced_.begin_line(shown_path(index));
    ced_.end_line(3);
    ced_.log_error(code, L"", not_emptied_note(), true);
    return code;
}

}  // namespace olvex
