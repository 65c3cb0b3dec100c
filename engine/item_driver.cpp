#include "engine/engine.h"
#include "engine/cleaner.h"
#include "engine/file_writer.h"
#include "vandel/clock.h"
#include "vandel/file_extras.h"
#include "vandel/files.h"
#include "vandel/os_text.h"
#include "vandel/overwrite_reach.h"
#include "vandel/version.h"

#include <algorithm>

namespace olvex {

namespace {

std::wstring size_text(uint64_t bytes) { return vandel::format_bytes<std::wstring>(bytes); }

// Why a volume kept in a file leaves old content outside itself, and what the user can do about it.
std::wstring backing_file_text(const vandel::overwrite_reach_info& found) {
    const std::wstring fs = found.file_system.empty() ? std::wstring() : L" (" + found.file_system + L")";
    std::wstring why;
    switch (found.holder_reach) {
    case vandel::overwrite_reach::elsewhere:
        why = L"on a file system" + fs + L" that writes an overwrite of it to new blocks";
        break;
    case vandel::overwrite_reach::shared:
        why = L"that shares its blocks with another file or a snapshot" + fs;
        break;
    case vandel::overwrite_reach::journaled:
        why = L"on a file system" + fs + L" that writes its content through its journal";
        break;
    case vandel::overwrite_reach::in_metadata:
        why = L"that its file system" + fs + L" keeps inside its metadata";
        break;
    case vandel::overwrite_reach::lower_layer:
        why = L"in a lower layer of an overlay, which no write through the overlay changes";
        break;
    case vandel::overwrite_reach::moved:
        why = L"on a file system" + fs +
              L" that wrote the first overwrite of it to new blocks instead of over its old content (as after a "
              L"snapshot)";
        break;
    default:
        why = found.file_system.empty()
                  ? L"that this program can't look at (deleted, replaced by another or not readable)"
                  : L"on a file system" + fs + L" of which this program cannot know where an overwrite of it lands";
    }
    return L"This volume is kept in a file" + (found.holder.empty() ? std::wstring() : L" (" + found.holder + L")") +
           L" " + why +
           L": the old content of what was wiped here may stay in that file's old blocks, outside this volume. Clean "
           L"the free space of the volume that holds that file after this job; snapshots and copies of that file "
           L"keep the old content too.";
}

// Why an overwrite that reached as reach leaves old content on such a volume, and what the user
// can do about it.
std::wstring left_behind_text(vandel::overwrite_reach reach, const vandel::overwrite_reach_info& found) {
    const std::wstring& file_system = found.file_system;
    const std::wstring fs = file_system.empty() ? std::wstring() : L" (" + file_system + L")";
    switch (reach) {
    case vandel::overwrite_reach::in_backing_file:
        return backing_file_text(found);
    case vandel::overwrite_reach::remote_device:
        return L"This volume's device (" + found.holder +
               L") passes what is written to a server on the network or to a program of its own: this program "
               L"cannot know whether an overwrite reaches the old content where that device keeps it. Where you can, "
               L"wipe it on the disk that holds its data.";
    case vandel::overwrite_reach::mapped_device:
        if (found.holder_reach == vandel::overwrite_reach::shared)
            return L"This volume lies on a device-mapper device (" + found.holder +
                   L") that keeps old blocks of its own, as thin pools and snapshots do: the old content of what was "
                   L"wiped here may stay in blocks that no write through this volume reaches. Delete the snapshots "
                   L"that hold it; where you can, wipe the disk that holds its data.";
        return L"This volume lies on a device (" + found.holder +
               L") that maps its blocks onto others in a way this program can't tell from what the system shows (thin "
               L"pools and snapshots keep old blocks of their own): the old content of what was wiped here may stay "
               L"outside this volume. Where you can, wipe the disk that holds its data.";
    case vandel::overwrite_reach::elsewhere:
        return L"This volume's file system" + fs +
               L" writes an overwrite to new blocks and frees the old ones untouched: the old content of the files "
               L"wiped here may stay in its free space. Clean the volume's free space after this job; snapshots of "
               L"the volume keep the old content too.";
    case vandel::overwrite_reach::shared:
        return L"The file shares its blocks with another file or a snapshot" + fs +
               L": an overwrite goes to new blocks and the old content stays where it is shared. Delete the "
               L"snapshots or copies that hold it, then clean the volume's free space.";
    case vandel::overwrite_reach::in_metadata:
        return L"The file system" + fs +
               L" keeps small files inside its metadata, where an overwrite does not reach all of the old content: it "
               L"may stay in the volume's metadata (its journal, its free metadata space), which cleaning free space "
               L"may not reach; snapshots of the volume keep it too.";
    case vandel::overwrite_reach::lower_layer:
        return L"The file lies in a lower layer of an overlay, or may be a copy of a file there: the wipe can't "
               L"change that layer, where the old content stays whole (the overlay only hides it now). Wipe it "
               L"there, where the lower layer is yours to change.";
    case vandel::overwrite_reach::journaled:
        return L"This volume's file system" + fs +
               L" writes the content of files through its journal: copies of the old content of the files wiped "
               L"here may stay in the journal until newer writes take their place. Clean the volume's free space "
               L"after this job; its writes pass through the journal too.";
    case vandel::overwrite_reach::unknown:
        if (found.through_wine)
            return L"This program runs under Wine, which gives every Linux file system a Windows name" + fs +
                   L" and hides what it is and what lies below it: it cannot know whether an overwrite here reaches "
                   L"the old content of what was wiped. On Linux, use the Linux build of this program.";
        return L"This program cannot know whether an overwrite on this volume's file system" + fs +
               L" reaches the old content of the files wiped here: a file system on the network, run by a program "
               L"of its own or of a type it does not know may write an overwrite elsewhere or keep copies. Where you "
               L"can, wipe the files on the disk that holds their data.";
    case vandel::overwrite_reach::moved:
        return L"On this volume's file system" + fs +
               L" the first overwrite of a file went to new blocks instead of over its old content (as after a "
               L"snapshot): the old content may stay in the volume's free space or in a snapshot. Delete the "
               L"snapshots that hold it, then clean the volume's free space.";
    default:
        // btrfs fills the fields of a fresh log block that it doesn't use with whatever memory
        // held before, at times text of a file written shortly before (seen in its log tree).
        return L"Note. btrfs can write a few stray bytes of memory into its own metadata as it logs a flushed "
               L"file, bytes of a file written shortly before among them; no overwrite or free-space cleaning "
               L"reaches them.";
    }
}

// A file that holds the volume, found with the first pass on other blocks than its old content.
vandel::overwrite_reach_info moved_below(const vandel::holding_file& file) {
    vandel::overwrite_reach_info found(vandel::overwrite_reach::in_backing_file, file.file_system);
    found.holder = file.path;
    found.holder_reach = vandel::overwrite_reach::moved;
    return found;
}

}  // namespace

bool engine::abort_due() const { return is_abort_requested() && !job_.abort_held; }

bool engine::check_point(bool force) {
    if (abort_due()) throw thread_interrupt();
    if (!job_.refresh_watch.running()) job_.refresh_watch.start();
    if (!force && job_.refresh_watch.intervals(100, true) == 0) return false;
    ced_.set_status(job_.status);
    while (is_paused()) sleep(100);
    return true;
}

void engine::sleep(int32_t ms) {
    if (ms > 0) vandel::sleep_ms(ms);
    if (abort_due()) throw thread_interrupt();
}

bool engine::tell_left_behind(const left_behind& left, vandel::overwrite_reach reach) {
    const bool stays = reach != vandel::overwrite_reach::in_place;
    if (!stays && left.reach.file_system != L"btrfs") return false;
    if (!job_.told_left_behind.emplace(left.volume, static_cast<int>(reach)).second) return false;
    const std::wstring text = left_behind_text(reach, left.reach);
    if (stays)
        ced_.log_warning(text, L"", false);
    else
        ced_.add_line(text);
    return true;
}

void engine::tell_left_unprotected() {
    // Something outside what was chosen stays changed: the job is no clean success.
    for (const std::wstring& path : vandel::take_left_unprotected()) {
        ced_.log_warning(L"Its permissions or read-only attribute, changed for the wipe, could not be put back as they were.",
                         path, true);
        job_.incomplete = true;
    }
}

void engine::run_steps(poller& p, bool report_errors) {
    job_status& st = job_.status;
    const int64_t base = st.done_bytes;
    int32_t speed = ced_.speed();
    // Full speed needs no measured rate: a job calibrates only once it is to run slower,
    // since calibration flushes every step.
    auto calibrate_when_slowed = [&] {
        if (speed >= 100 || job_.calibrating || job_.calibrated) return;
        job_.calibrating = true;
        job_.cal_start_ms = static_cast<uint64_t>(job_.step_watch.elapsed_ms());
        job_.cal_start_bytes = static_cast<uint64_t>(st.done_bytes);
    };
    calibrate_when_slowed();
    for (bool more = true; more;) {
        // Batches let a fast medium take many steps between flushes; while calibrating,
        // and at "no speed", every step is flushed and none is throttled.
        bool batch_end = true, growth = false;
        if (!job_.calibrating && speed >= 1) {
            batch_end = ++job_.batch_steps > job_.batch_size;
            if (batch_end) {
                job_.batch_steps = 0;
                growth = true;
            }
        }

        const int64_t t0 = job_.step_watch.elapsed_ms();
        if (!job_.first_step) job_.step_watch.start();
        more = p.step(batch_end);
        job_.step_watch.stop();
        const int64_t took = job_.step_watch.elapsed_ms() - t0;
        job_.first_step = false;

        if (report_errors && (p.bad_write_bytes() != 0 || p.bad_verify_bytes() != 0)) {
            report_errors = false;
            ced_.log_warning(L"Errors detected (details to follow)", L"", false);
        }
        st.done_bytes = base + static_cast<int64_t>(p.bytes_done());

        if (took > 3000) {
            // A batch of one step is the least: a slow medium must not stop throttling.
            job_.batch_size = std::max<uint64_t>(job_.batch_size >> 1, 1);
        } else if (batch_end && growth && took < 1000 && job_.batch_size < 0x7FFFFFFF) {
            job_.batch_size <<= 1;
        }

        if (check_point(false)) {
            speed = ced_.speed();
            const uint64_t done = static_cast<uint64_t>(st.done_bytes);
            const uint64_t stepped = static_cast<uint64_t>(job_.step_watch.elapsed_ms()) - job_.cal_start_ms;
            if (job_.calibrating && done > job_.cal_start_bytes && stepped > 3000) {
                job_.cal_bytes = done - job_.cal_start_bytes;
                job_.cal_ms = stepped;
                job_.mark_bytes = done;
                job_.calibrating = false;
                job_.calibrated = true;
            }
            calibrate_when_slowed();
        }

        if (speed >= 100 || speed < 1) {
            // Bytes written at full speed owe no pause when the speed is lowered later.
            job_.mark_bytes = static_cast<uint64_t>(st.done_bytes);
        } else if (!batch_end && job_.calibrated) {
            // The time the bytes since the last pause took at full speed.
            uint64_t m = (static_cast<uint64_t>(st.done_bytes) - job_.mark_bytes) * job_.cal_ms / job_.cal_bytes;
            m = std::min<uint64_t>(m, 10000);
            if (m >= 100) {
                job_.mark_bytes = static_cast<uint64_t>(st.done_bytes);
                sleep(static_cast<int32_t>(static_cast<uint64_t>(100 - speed) * m / 100));
            }
        }
    }
}

error_code engine::drive_poller(poller& p, const std::wstring& caption, const cleaner* fill, const left_behind* left,
                                const std::function<std::wstring()>& cut) {
    job_status& st = job_.status;
    if (options_.simulate) {
        ced_.log_warning(L"Safety lock protection error", L"", false);
        return err_failed;
    }
    error_code result = p.result();
    const bool file_mode = p.kind() == 1;
    if (!caption.empty()) {
        if (file_mode)
            ced_.begin_line(caption);
        else
            ced_.add_line(caption, true);
    }

    // Every pass done, whatever the file's removal then gives: what the overwrite left is told.
    bool overwritten = false;
    if (result == 0 && p.state() == writer_active) {
        // In place as far as the volume goes; what holds it below must keep its places too.
        if (left && left->reach.reach == vandel::overwrite_reach::in_place) p.watch_below(left->reach.holding_files);
        p.set_tolerance(options_.tolerance);
        try {
            run_steps(p, options_.tolerance > 0 && !file_mode);
            overwritten = p.result() == 0;
            p.close();
            result = p.result();
        } catch (const thread_interrupt&) {
            // Not closed: a file stays where it is under its own name, neither cut nor renamed.
            result = err_aborted;
        }
        if (p.bytes_done() != 0) note_change();
    }

    st.pass_bytes += static_cast<int64_t>(p.size());
    st.bad_write_bytes += static_cast<int64_t>(p.bad_write_bytes());
    st.bad_verify_bytes += static_cast<int64_t>(p.bad_verify_bytes());
    // Free space the fill could not reach may still hold old data: never reported as done OK.
    const uint64_t unreached = fill && result == 0 ? fill->left_over() : 0;
    const uint64_t records = fill && result == 0 ? fill->records() : 0;
    vandel::overwrite_reach reach = left ? left->reach.reach : vandel::overwrite_reach::in_place;
    // What the first pass found moved is told as what it is: the file's own places, or a file
    // that holds the volume.
    left_behind below;
    const left_behind* why = left;
    if (left && reach == vandel::overwrite_reach::in_place) {
        if (p.went_elsewhere()) {
            reach = vandel::overwrite_reach::moved;
        } else if (const vandel::holding_file* moved = p.moved_below()) {
            below = {moved_below(*moved), left->volume};
            why = &below;
            reach = vandel::overwrite_reach::in_backing_file;
        }
    }
    const bool stays = reach != vandel::overwrite_reach::in_place && result == 0;
    if (unreached != 0 || records != 0) job_.incomplete = true;
    if (stays) job_.unconfirmed = true;
    const std::wstring left_over = result == 0 ? p.left_note() : std::wstring();
    const bool bad = p.bad_write_bytes() != 0 || p.bad_verify_bytes() != 0 || unreached != 0 || records != 0 || stays ||
                     !left_over.empty();
    // A line says OK only once all of its item is known gone: attribute values still on their way
    // to the medium wait for that.
    job_.line_waits = file_mode && result == 0 && !bad && p.values_held();
    if (file_mode) ced_.end_line(result != 0 ? 3 : bad ? 2 : job_.line_waits ? 4 : 1);
    if (p.bad_write_bytes() != 0)
        ced_.log_warning((p.met_full_disk() ? L"Disk full - " : L"Bad i/o - ") + size_text(p.bad_write_bytes()) +
                             L" could not be written",
                         L"", false);
    if (p.bad_verify_bytes() != 0)
        ced_.log_warning(L"Bad Verify - " + size_text(p.bad_verify_bytes()) + L" does not verify", L"", false);
    if (unreached != 0)
        ced_.log_warning(size_text(unreached) +
                             L" of free space could not be overwritten: the file system keeps it back from this program.",
                         L"", false);
    if (records != 0)
        ced_.log_warning(size_text(records) + L" of free space held the work files' own records and may not have been overwritten.",
                         L"", false);
    if (!left_over.empty()) ced_.log_warning(left_over, L"", false);
    const bool told = overwritten && why && tell_left_behind(*why, reach);
    const std::wstring note = result == err_aborted && cut ? cut() : p.result_note();
    if (result != 0)
        ced_.log_error(result, L"", note, false);
    else if (!file_mode)
        ced_.add_line(bad ? L"Finished" : L"Finished OK");
    else if (!bad && !told)
        return 0;
    ced_.add_blank_line();
    if (result == err_aborted) throw thread_interrupt();
    return result;
}

error_code engine::wipe_streams(const vandel::folder_handle& holder, const std::wstring& name,
                                const stream_opener& open, std::wstring& note) {
    job_status& st = job_.status;
    const std::wstring path = holder.entry_path(name);
    std::vector<vandel::named_stream> streams;
    if (!vandel::list_named_streams(path, streams)) {
        note = L"Its named data streams could not be listed, so it was left as it is.";
        return err_ads_failed;
    }
    if (streams.empty()) return 0;
    vandel::lifted_protection lifted;
    holder.lift_read_only(name, lifted);
    auto wipe = [&](const vandel::named_stream& stream) {
        file_writer writer(writer_overwrite, -1);  // cut to nothing at its close, and removed
        error_code code = open(writer, stream.name);
        if (code == 0) {
            writer.set_tolerance(0);  // a stream is small: a bad block in it is no pass done
            run_steps(writer, false);
            code = writer.result();
            st.pass_bytes += static_cast<int64_t>(writer.size());
            st.bad_write_bytes += static_cast<int64_t>(writer.bad_write_bytes());
            st.bad_verify_bytes += static_cast<int64_t>(writer.bad_verify_bytes());
            if (writer.bytes_done() != 0) note_change();
            if (code == 0) {
                writer.close();
                code = writer.result();
            }
        }
        if (writer.altered()) {
            note_change();
            return true;
        }
        note = L"Its named data stream " + vandel::printable_name(stream.name) +
               (code == err_ads_failed ? std::wstring(L" could not be removed")
                : writer.changed()
                    ? std::wstring(L" could not be overwritten: what opened under its name is not its own")
                    : L" could not be overwritten (" + error_text(code) + L")") +
               L", so it was left under its own name.";
        return false;
    };
    bool wiped = true;
    try {
        for (const vandel::named_stream& stream : streams)
            if (!(wiped = wipe(stream))) break;
    } catch (const thread_interrupt&) {
        holder.put_back(name, lifted);
        throw;
    }
    holder.put_back(name, lifted);
    return wiped ? 0 : err_ads_failed;
}

error_code engine::wipe_file_item(int64_t index, uint32_t scheme, bool remove, bool read_only, bool full_name) {
    job_status& st = job_.status;
    const std::wstring path = full_path(index);
    const std::wstring caption = options_.verbose || full_name ? shown_path(index) : vandel::file_name_part(path, true);
    auto refuse = [&](error_code code, const std::wstring& note) {
        ced_.begin_line(caption);
        ced_.end_line(3);
        ced_.log_error(code, L"", note, true);
        end_item(index, code);
        return code;
    };
    error_code code = 0;
    std::wstring note;
    struct vandel::file_info found;
    const vandel::folder_handle* holder = reach_item(index, code, note, &found);
    if (!holder) return refuse(code, note);
    const std::wstring name = folder_chain::entry_name(job_.items, index);
    // Written once for all its names in the job, and not at all while a name outside it may hold
    // it: asked now, and again on the open file.
    const content_verdict names = job_.names.verdict(job_.items, found.id, found.links);
    if (names != content_verdict::write) return remove_name_only(index, *holder, name, caption, remove, names);
    // Asked before the first write: an overlay copies the file up as it is opened to write.
    const left_behind left{vandel::find_overwrite_reach(*holder, name, &job_.below), found.id.volume};
    const bool reached = left.reach.reach == vandel::overwrite_reach::in_place;
    if (options_.simulate) {
        // An empty file is as wipeable as any: only one that is not there any more fails. What
        // the real wipe would leave behind is told as it would be.
        ced_.begin_line(caption);
        // What the real wipe would write: what a file with holes holds (its named streams counted
        // with it by the analysis), else its length and its named streams'.
        const job_item& item = job_.items[static_cast<size_t>(index)];
        int64_t bytes = item.size;
        if (!(item.flags & item_sparse)) {
            bytes = static_cast<int64_t>(found.size);
            std::vector<vandel::named_stream> streams;
            vandel::list_named_streams(holder->entry_path(name), streams);
            for (const vandel::named_stream& stream : streams) bytes += static_cast<int64_t>(stream.size);
        }
        st.done_bytes += bytes;
        st.pass_bytes += bytes;
        ced_.end_line(reached ? 1 : 2);
        const bool told = tell_left_behind(left, left.reach.reach);
        if (!reached) job_.unconfirmed = true;
        if (!reached || told) ced_.add_blank_line();
        job_.names.wiped(found.id);
        note_change();  // where the real job would write
        return 0;
    }

    vandel::lifted_protection lifted;
    if (read_only && !holder->lift_read_only(name, lifted))
        return refuse(err_access_denied, L"The read-only attribute could not be cleared.");
    const vandel::file_id id = job_.items[static_cast<size_t>(index)].id;
    file_writer writer(writer_overwrite, remove ? options_.rename_count : -1);
    writer.open_at(*holder, name, id, scheme, [&](const vandel::file_id& open, uint32_t links) {
        return job_.names.verdict(job_.items, open, links);
    });
    // What is open keeps its access: the file is protected again at once, however its wipe ends
    // (told now, as an abort may end it).
    holder->put_back(name, lifted);
    tell_left_unprotected();
    // Another program gave it a name since it was looked at, or took one of the job's away: it
    // keeps what it had.
    if (writer.kept_for() != content_verdict::write)
        return remove_name_only(index, *holder, name, caption, remove, writer.kept_for());
    job_item& item = job_.items[static_cast<size_t>(index)];
    if (item.size == 0) {
        // Left to another name or to names outside by the analysis, and written here after all.
        item.size = static_cast<int64_t>(writer.size());
        st.total_bytes += item.size;
    }
    // What it holds beside its content goes first: its name must not go while any of that stays.
    std::wstring stream_note;
    error_code streams = 0;
    try {
        // Through the handle just checked to be the file the analysis found.
        streams = wipe_streams(
            *holder, name, [&](file_writer& w, const std::wstring& s) { return w.open_stream(writer, s, id, scheme); },
            stream_note);
    } catch (const thread_interrupt&) {
        tell_left_unprotected();
        writer.reset();
        refuse(err_aborted, L"");
        throw;
    }
    tell_left_unprotected();
    if (streams != 0) {
        writer.reset();
        return refuse(streams, stream_note);
    }
    if (reached && left.reach.places_known) writer.watch_places(left.reach.places);
    // A recycle bin's record whose file or folder went must not outlive it: an abort that cuts
    // its overwrite short waits only while it is renamed and removed.
    std::function<std::wstring()> take_cut_record;
    if (job_.paired_records.count(index) != 0) {
        take_cut_record = [&] {
            // Its passes may all be written, the abort met only after the last: then it ends as
            // any wiped file does, cut to nothing first.
            const bool written = writer.state() == writer_finished && writer.result() == 0;
            job_.abort_held = true;
            error_code gone = 0;
            if (written) {
                writer.close();
                gone = writer.result();
            } else {
                writer.reset();  // closed: a file held open can't be removed everywhere
                file_writer remover(writer_overwrite, options_.rename_count);
                gone = remover.rename_and_delete(*holder, name, id, options_.rename_count, true);
                if (remover.altered()) note_change();
            }
            job_.abort_held = false;
            if (writer.altered()) note_change();
            if (gone == err_path_not_found) return std::wstring(L"The abort came during its wipe, and it is gone.");
            if (gone != 0 && gone != err_rename_failed)
                return std::wstring(L"The abort came during its wipe, and it could not be removed: it stays in the "
                                    L"recycle bin.");
            return std::wstring(written ? L"The abort came as its overwrite ended. As what it names is gone, it was "
                                          L"removed all the same."
                                        : L"The abort cut its overwrite short. As what it names is gone, it was "
                                          L"removed all the same; part of what it held may remain on the disk.");
        };
    }
    try {
        code = drive_poller(writer, caption, nullptr, &left, take_cut_record);
    } catch (const thread_interrupt&) {
        tell_left_unprotected();
        end_item(index, err_aborted);
        // A record removed as the abort came: its values go on the medium with the others'.
        job_.values.hold(index, writer.take_held());
        throw;
    }
    tell_left_unprotected();
    if (writer.altered()) note_change();
    if (code == 0) job_.names.wiped(found.id);
    if (code == 0 && !writer.left_note().empty()) end_item_kept_in_part(index, kept_part::old_copies);
    end_item(index, code);
    if (code == 0) keep_values(index, writer.take_held(), job_.line_waits);
    return code;
}

error_code engine::remove_name_only(int64_t index, const vandel::folder_handle& holder, const std::wstring& name,
                                    const std::wstring& caption, bool remove, content_verdict kept) {
    job_item& item = job_.items[static_cast<size_t>(index)];
    job_.status.total_bytes -= item.size;  // nothing of it is written
    item.size = 0;
    ced_.begin_line(caption);
    error_code result = 0;
    std::wstring note;
    if (remove && !options_.simulate) {
        file_writer remover(writer_overwrite, options_.rename_count);
        result = remover.rename_and_delete(holder, name, item.id, options_.rename_count, true);
        if (remover.altered()) note_change();
        note = remover.result_note();
        tell_left_unprotected();
    } else if (remove) {
        note_change();  // where the real job would remove it
    }
    const bool content_left = kept != content_verdict::wiped_already;
    const std::wstring why =
        (kept == content_verdict::names_unknown
             ? std::wstring(L"Its content was not overwritten: how many names (hard links) the file has could not be "
                            L"read, and a name outside the job may still hold it.")
             : std::wstring(L"Its content was not overwritten: the file has other names (hard links) outside the job, "
                            L"which still hold it.")) +
        (remove ? L" Only this name was removed." : L"");
    if (result != 0) {
        ced_.end_line(3);
        if (content_left) ced_.log_warning(why, L"", false);
        ced_.log_error(result, L"", note, true);
        end_item(index, result);
        return result;
    }
    ced_.end_line(content_left ? 2 : 1);
    if (content_left) {
        ced_.log_warning(why, L"", true);
        end_item_kept_in_part(index, kept_part::chosen);
    } else if (!options_.simulate) {
        end_item(index, 0);  // a simulation's removal phase ends it
    }
    return 0;
}

}  // namespace olvex
