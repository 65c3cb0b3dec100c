#include "engine/cleaner.h"

#include "engine/scheme.h"
#include "vandel/file_stream.h"
#include "vandel/files.h"
#include "vandel/hash.h"
#include "vandel/ownership.h"

#include <algorithm>
#include <exception>
#include <set>

namespace olvex {

namespace {

constexpr uint64_t block = 4096;
constexpr uint64_t spare = 65536;
constexpr uint64_t last_resort_size = 0x7FFFF000;  // 2 GiB - 4 KiB

constexpr wchar_t work_folder_prefix[] = L"olvex_";
constexpr size_t random_letters = 8;  // of a work file's name, and after the work folder's prefix
constexpr wchar_t record_prefix[] = L"record.";
constexpr size_t token_letters = 24;
// The work-file names a token gives: room for every work file, and for names drawn twice.
constexpr size_t token_names = 2 * cleaner::max_work_files;

// Whether name is prefix followed by exactly letters small letters.
bool made_name(const std::wstring& name, const std::wstring& prefix, size_t letters = random_letters) {
    return name.size() == prefix.size() + letters && name.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](wchar_t c) { return c >= L'a' && c <= L'z'; });
}

// Small letters drawn from the SHA-256 digest of text (at most 32).
std::wstring digest_letters(const std::string& text, size_t count) {
    vandel::sha256_hash hash;
    hash.update(text);
    std::vector<uint8_t> digest;
    hash.finish(digest);
    std::wstring letters;
    for (size_t i = 0; i < count && i < digest.size(); ++i)
        letters.push_back(static_cast<wchar_t>(L'a' + digest[i] % 26));
    return letters;
}

// Text of small letters (names made_name accepted) as bytes.
std::string ascii(const std::wstring& letters) { return std::string(letters.begin(), letters.end()); }

// The name of the record of the work folder folder_name: its token and a check of both, so that
// neither a record moved to another folder nor a name made by chance passes for one.
std::wstring record_name(const std::wstring& folder_name, const std::wstring& token) {
    const std::string bound = "olvex work folder " + ascii(folder_name) + " " + ascii(token);
    return record_prefix + token + L"." + digest_letters(bound, token_letters);
}

// The index-th work-file name of token.
std::wstring work_file_name(const std::wstring& token, size_t index) {
    return digest_letters("olvex work file " + ascii(token) + " " + std::to_string(index), random_letters);
}

// The token of the record name of a work folder of that name; empty when name is none.
std::wstring token_of_record(const std::wstring& folder_name, const std::wstring& name) {
    const size_t prefix = std::char_traits<wchar_t>::length(record_prefix);
    if (name.size() != prefix + 2 * token_letters + 1 || name.compare(0, prefix, record_prefix) != 0) return {};
    const std::wstring token = name.substr(prefix, token_letters);
    if (!made_name(token, L"", token_letters)) return {};
    return record_name(folder_name, token) == name ? token : std::wstring();
}

// A work file of a work folder an earlier cleaning left, as it was found there.
struct work_entry {
    std::wstring name;
    vandel::file_id id;
};

// A work folder an earlier cleaning left, as proved: its record, its work files that may go, and
// what is told of it.
struct proven_folder {
    std::wstring record;
    vandel::file_id record_id;
    std::vector<work_entry> work;
    cleaner::leftover told;
};

// How the file f of folder, named as a work file of the folder's token, stands: 0 free to go
// (this user's, with no other name, open nowhere else as far as can be told); 1 held open by
// another program; -1 not taken for a work file.
int work_file_state(const vandel::folder_handle& folder, const vandel::folder_entry& f) {
    vandel::file_stream probe;
    if (!probe.open_at(folder, f.name, vandel::open_read | vandel::open_share_none)) return probe.in_use() ? 1 : -1;
    if (probe.id() != f.info.id || probe.links() != 1 || !vandel::owned_by_process(probe)) return -1;
    return probe.opened_elsewhere() == 1 ? 1 : 0;
}

// Whether the entry e of parent (at folder, with a separator) is a work folder an earlier cleaning
// left: named as one, no link, on parent's volume, this user's, holding the record of its name,
// this user's, with no other name, and unlocked (the cleaning that made it holds it while it
// runs). Then inside has the folder open and p tells what it holds.
bool prove(const vandel::folder_handle& parent, const std::wstring& folder, const vandel::folder_entry& e,
           vandel::folder_handle& inside, proven_folder& p) {
    if (!made_name(e.name, work_folder_prefix) || e.info.kind != vandel::kind_folder || e.info.reparse_point)
        return false;
    std::vector<vandel::folder_entry> entries;
    if (!inside.open(parent, e.name) || inside.id() != e.info.id || inside.id().volume != parent.id().volume ||
        !vandel::owned_by_process(inside) || inside.list(entries) < 0)
        return false;
    auto plain_file = [](const vandel::folder_entry& f) {
        return f.info.kind == vandel::kind_file && !f.info.reparse_point && f.info.special == vandel::special_none;
    };
    std::wstring token;
    for (const vandel::folder_entry& f : entries) {
        if (!plain_file(f) || (token = token_of_record(e.name, f.name)).empty()) continue;
        vandel::file_stream record;
        if (!record.open_at(inside, f.name, vandel::open_read | vandel::open_share_none) || record.id() != f.info.id ||
            record.links() != 1 || !vandel::owned_by_process(record))
            return false;
        p.record = f.name;
        p.record_id = f.info.id;
        break;
    }
    if (p.record.empty()) return false;
    std::set<std::wstring> names;
    for (size_t i = 0; i < token_names; ++i) names.insert(work_file_name(token, i));
    p.told.path = vandel::add_trailing_separator(folder + e.name);
    for (const vandel::folder_entry& f : entries) {
        if (f.name == p.record) continue;
        const int state = plain_file(f) && names.count(f.name) != 0 ? work_file_state(inside, f) : -1;
        if (state == 0) {
            p.work.push_back({f.name, f.info.id});
            ++p.told.files;
            p.told.bytes += f.info.size;
        } else if (state == 1) {
            ++p.told.held;
        } else {
            p.told.others.push_back(f.name);
        }
    }
    std::sort(p.told.others.begin(), p.told.others.end());
    return true;
}

// percent % of bytes, rounded up to whole blocks and capped at the largest work file.
uint64_t share(uint64_t bytes, uint64_t percent) {
    const uint64_t part = bytes / 100 * percent + bytes % 100 * percent / 100;
    return std::min(round_up(part, block), cleaner::max_work_file_size);
}

}  // namespace

cleaner::cleaner(std::unique_ptr<vandel::file_stream> stream) : writer_(writer_overwrite, 3, std::move(stream)) {
    writer_.set_tolerance(100.0);
    // Space taken by the writes, as a file growing to the end would take it, leaves less of the
    // deleted data among the blocks the file system keeps back.
    writer_.set_grow_by_writes(true);
}

cleaner::~cleaner() {
    try {
        remove_work_files();
    } catch (...) {
    }
}

void cleaner::set_tolerance(const double& percent) { tolerance_ = percent > 0 ? std::min(percent, 100.0) : 0.0; }

uint64_t cleaner::free_space(const std::wstring& path) {
    struct vandel::volume_info info;
    return vandel::volume_info(path, info) ? info.free_bytes : 0;
}

uint64_t cleaner::all_free_space(const std::wstring& path) {
    struct vandel::volume_info info;
    return vandel::volume_info(path, info) ? info.free_total_bytes : 0;
}

void cleaner::reset() {
    // What stays is left to a later cleaning, which proves it by its record, unlocked now.
    if (remove_work_files() != 0) let_go();
    scheme_ = 1;
    state_ = writer_closed;
    initial_free_ = progress_done_ = progress_total_ = bad_verify_sum_ = bad_write_sum_ = completed_bytes_ = 0;
    left_over_ = records_ = free_before_ = allocated_ = largest_file_ = 0;
    leftovers_.clear();
    unit_ = 1;
    result_ = 0;
    filling_ = false;
    replaced_ = false;
}

error_code cleaner::open(const std::wstring& path, uint32_t scheme_word) {
    if (state_ != writer_closed) return err_invalid_state;
    error_code code = 0;
    try {
        const std::wstring folder = vandel::add_trailing_separator(path);
        if (!vandel::is_directory(folder)) {
            code = err_path_not_found;
        } else {
            reset();
            // What a stopped cleaning left goes first: its space is free space to overwrite.
            if (parent_.open(folder)) remove_leftovers(folder);
            free_before_ = all_free_space(folder);
            struct vandel::volume_info volume;
            if (vandel::volume_info(folder, volume) && volume.block_size != 0) unit_ = volume.block_size;
            const std::wstring name = work_folder_prefix + writer_.random_name(random_letters);
            const std::wstring made = vandel::add_trailing_separator(folder + name);
            // Made only under a free name: an existing folder or link is never taken for ours.
            if (!parent_.is_open() || !vandel::create_directory(made)) {
                code = err_access_denied;
            } else {
                work_name_ = name;
                struct vandel::file_info info;
                parent_.entry(name, info);
                work_id_ = info.id;
                initial_free_ = free_space(made);
                progress_total_ = static_cast<uint64_t>(scheme_pass_count(scheme_word)) * initial_free_;
                // Whoever may write beside it may have swapped the name since it was made.
                std::vector<vandel::folder_entry> inside;
                if (!work_.open(parent_, name) || work_.id() != work_id_ ||
                    work_.id().volume != parent_.id().volume || work_.list(inside) != 0) {
                    replaced_ = true;
                    code = err_access_denied;
                } else {
                    work_folder_ = made;
                    token_ = writer_.random_name(token_letters);
                    const std::wstring record = record_name(name, token_);
                    // Made before any work file, whole at once (empty, its name tells all), and
                    // locked while this cleaning lives.
                    if (record_.open_at(work_, record, vandel::open_create_new | vandel::open_share_none)) {
                        record_name_ = record;
                        code = next_work_file(scheme_word);
                    } else {
                        code = err_access_denied;
                    }
                    if (code == 0) {
                        scheme_ = scheme_word;
                        state_ = writer_active;
                    }
                }
            }
        }
    } catch (const std::exception&) {
        code = err_failed;
    }
    if (code != 0 && code != err_path_not_found) {
        remove_work_folder();
        initial_free_ = progress_total_ = 0;
    }
    result_ = code;
    return code;
}

std::wstring cleaner::result_note() const {
    if (replaced_)
        return L"The work folder was replaced by a link or another folder as it was made; nothing was written.";
    return result_ == err_busy ? in_use_note() : std::wstring();
}

error_code cleaner::next_work_file(uint32_t scheme_word, bool growing) {
    if (work_files_.size() >= max_work_files) return err_failed;
    // Named from the token, so that a later cleaning can tell it for this one's; never twice.
    std::wstring name;
    do {
        if (next_name_ >= token_names) return err_failed;
        name = work_file_name(token_, next_name_++);
    } while (std::find(work_files_.begin(), work_files_.end(), name) != work_files_.end());
    // Once a file has met the largest size allowed there, the next ones stay within it.
    const uint64_t cap = largest_file_ == 0 ? max_work_file_size
                         : largest_file_ > block ? largest_file_ / block * block
                                                 : largest_file_;
    const uint64_t f = std::min(share(initial_free_, 2), cap);
    const uint64_t d = free_space(work_folder_);
    const uint64_t g = std::min(share(d, 20), cap);
    writer_.set_mode(writer_create);
    filling_ = false;
    bool opened = false;
    if (!growing && f > spare && g > spare) {
        if (d > spare && f < d - spare) opened = writer_.create_at(work_, name, scheme_word, f) == 0;
        if (!opened && g < f) opened = writer_.create_at(work_, name, scheme_word, g) == 0;
        const uint64_t last_resort = std::min(last_resort_size, cap);
        if (!opened && f > last_resort && g > last_resort)
            opened = writer_.create_at(work_, name, scheme_word, last_resort) == 0;
    }
    if (!opened) {
        writer_.set_mode(writer_fill);
        if (const error_code r = writer_.create_at(work_, name, scheme_word, 0); r != 0) return r;
        filling_ = true;
    }
    work_files_.push_back(name);
    return 0;
}

bool cleaner::step(bool flush) {
    if (state_ != writer_active) return false;
    const bool more = writer_.step(flush);
    const uint64_t passes = static_cast<uint64_t>(scheme_pass_count(scheme_));
    progress_done_ = completed_bytes_ * passes + writer_.bytes_done();
    progress_total_ = std::max(progress_total_, progress_done_);
    if (more) return true;

    error_code code = writer_.result();
    bad_write_sum_ += writer_.bad_write_bytes();
    bad_verify_sum_ += writer_.bad_verify_bytes();
    const bool full = writer_.met_full_disk();
    // A file that ended with room left (at its size limit, or cut back to its last good flush)
    // is one file's end, not the volume's.
    const bool room_left = writer_.room_left() && writer_.size() != 0;
    if (code == 0) {
        completed_bytes_ += writer_.size();
        if (writer_.size() != 0) allocated_ += round_up(writer_.size(), unit_);
        if (writer_.met_file_limit()) largest_file_ = std::max<uint64_t>(writer_.size(), 1);
        writer_.reset();  // the file is closed and stays until the end
        const uint64_t limit = static_cast<uint64_t>(tolerance_ / 100.0 * static_cast<double>(initial_free_));
        if (bad_write_sum_ > limit) {
            code = err_too_many_write_errors;
        } else if (bad_verify_sum_ > limit) {
            code = err_verify_failed;
        } else if (!filling_ || room_left) {
            // A file of fixed size leaves room: the next one goes on. When none can be made while
            // space is left, that space was not cleaned.
            // A file that met the full volume was cut short: only a growing file takes what is left,
            // and after a growing file that left room, another one.
            code = next_work_file(scheme_, full || filling_);
            if (code == 0) return true;
            if (free_space(work_folder_) == 0) code = 0;
        }
        // Otherwise a growing file met the end of the free space. What the volume still counts
        // as free, with every work file in place, is what the file system keeps back.
        if (code == 0) {
            left_over_ = all_free_space(work_folder_);
            const uint64_t taken = free_before_ > left_over_ ? free_before_ - left_over_ : 0;
            records_ = taken > allocated_ ? taken - allocated_ : 0;
            if (progress_done_ < progress_total_) {
                const uint64_t left = free_space(work_folder_) * passes;
                if (progress_total_ > left) progress_done_ = progress_total_ - left;
            }
        }
    }
    result_ = code;
    writer_.reset();
    state_ = writer_finished;
    return false;
}

error_code cleaner::close() {
    if (state_ != writer_finished) return err_invalid_state;
    const error_code r = remove_work_files();
    state_ = writer_closed;
    if (result_ == 0) result_ = r;
    return r;
}

error_code cleaner::remove_work_files() {
    writer_.reset();
    error_code code = 0;
    // One that stays is tried again later; the record and the folder stay with it.
    std::vector<std::wstring> stayed;
    for (const std::wstring& name : work_files_) {
        if (!work_.remove(name, false)) {
            code = vandel::last_failure_in_use() ? err_busy : err_access_denied;
            stayed.push_back(name);
        }
    }
    work_files_ = std::move(stayed);
    return code != 0 ? code : remove_work_folder();
}

std::vector<cleaner::leftover> cleaner::find_leftovers(const std::wstring& path) {
    std::vector<leftover> found;
    const std::wstring folder = vandel::add_trailing_separator(path);
    vandel::folder_handle parent;
    std::vector<vandel::folder_entry> entries;
    if (!parent.open(folder) || parent.list(entries) < 0) return found;
    for (const vandel::folder_entry& e : entries) {
        vandel::folder_handle inside;
        proven_folder p;
        if (prove(parent, folder, e, inside, p)) found.push_back(std::move(p.told));
    }
    return found;
}

void cleaner::remove_leftovers(const std::wstring& folder) {
    std::vector<vandel::folder_entry> entries;
    if (parent_.list(entries) < 0) return;
    for (const vandel::folder_entry& e : entries) {
        vandel::folder_handle inside;
        proven_folder p;
        if (!prove(parent_, folder, e, inside, p)) continue;
        leftover& found = p.told;
        // Each goes only while it is still the one proved.
        auto remove = [&](const std::wstring& name, const vandel::file_id& id) {
            struct vandel::file_info now;
            if (inside.entry(name, now) != vandel::kind_file || now.id != id) {
                if (found.result == 0) found.result = err_access_denied;
            } else if (inside.remove(name, false)) {
                found.altered = true;
            } else if (found.result == 0) {
                found.result = vandel::last_failure_in_use() ? err_busy : err_access_denied;
            }
        };
        for (const work_entry& w : p.work) remove(w.name, w.id);
        // While a work file stays, so does the record that proves it for a later cleaning.
        if (found.result == 0 && found.held == 0) remove(p.record, p.record_id);
        if (found.result == 0 && found.held == 0 && found.others.empty()) {
            inside.close();  // an open folder can't be renamed on Windows
            file_writer remover(writer_overwrite, 3);
            found.result = remover.rename_and_delete(parent_, e.name, e.info.id, 3, true);
            found.altered = found.altered || remover.altered();
        }
        leftovers_.push_back(std::move(found));
    }
}

error_code cleaner::remove_work_folder() {
    record_.close();
    error_code code = 0;
    if (!record_name_.empty() && !work_.remove(record_name_, false)) code = err_access_denied;
    work_.close();  // an open folder can't be renamed on Windows
    if (code == 0 && !work_name_.empty() && !replaced_) {
        file_writer remover(writer_overwrite, 3);
        code = remover.rename_and_delete(parent_, work_name_, work_id_, 3, true);
    }
    let_go();
    return code;
}

void cleaner::let_go() {
    writer_.reset();
    record_.close();
    work_.close();
    parent_.close();
    work_files_.clear();
    work_name_.clear();
    work_id_ = vandel::file_id();
    work_folder_.clear();
    record_name_.clear();
    token_.clear();
    next_name_ = 0;
}

}  // namespace olvex
