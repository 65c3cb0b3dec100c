#pragma once
// The writer for ordinary files: overwrites a file in place with every pass of the scheme, then
// cuts it to zero length, renames it to random names and deletes it. Its renaming and deleting
// also serves on its own for folders and left-over paths.
#include "engine/writer.h"
#include "vandel/file_extras.h"
#include "vandel/folder_handle.h"
#include "vandel/overwrite_reach.h"
#include "vandel/random.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace olvex {

// The note for a file or folder that is not the one the analysis found any more.
std::wstring changed_note();
// The note for one whose attributes were overwritten, where their old values may remain: why.
std::wstring values_left_note(const std::wstring& why);
// Returns why a link stays as it is, for the reason it stays (job_item::link_stays): link names
// it ("It is a link"); done: it stayed, else it will stay.
std::wstring kept_link_text(uint8_t why, const std::wstring& link, bool done);
// The note of a link that stayed.
std::wstring kept_link_note(uint8_t why);

// What may be done with a file's content, as its names (hard links) decide.
enum class content_verdict : uint8_t {
    write,          // every name it has is the job's: it is written
    wiped_already,  // another name of the job wiped it: only this name goes
    other_names,    // a name outside the job holds it: it stays, whole
    names_unknown,  // how many names it has can't be read: it stays, as for a name outside
};

// Decides, on a file open to be overwritten and just before its first byte is written, whether
// its content is the writer's to write: from its id and the names it has now (0 when that
// can't be read).
using names_check = std::function<content_verdict(const vandel::file_id& id, uint32_t links)>;

class file_writer : public base_writer {
public:
    // rename_count: renames before the file is deleted; below 0 the file is kept (cut to 0).
    file_writer(int32_t mode, int32_t rename_count, std::unique_ptr<vandel::file_stream> stream = nullptr);

    int32_t kind() const override { return 1; }

    // Sets the mode unless the writer is active.
    void set_mode(int32_t mode);

    // Opens the entry name of folder to overwrite it in place, never through a link, and only
    // when it is still expected (the file the analysis found) and names, asked on the open file,
    // gives it to write; without names, only a file with this one name is written. Returns as
    // open; 32 when it is another file now (changed() tells), 8 when it is gone, 0x200 when its
    // names keep it (kept_for() tells why; closed again, nothing written). folder must stay open
    // until close.
    error_code open_at(const vandel::folder_handle& folder, const std::wstring& name, const vandel::file_id& expected,
                       uint32_t scheme_word, const names_check& names = {});
    // Opens the named data stream `stream` of the file owner has open, or of the folder owner
    // holds, through owner's own handle and never by a path, to overwrite it in place; only when
    // the stream that opened belongs to expected (the file or folder the analysis found). close then
    // removes it through its own handle. Returns as open; 32 when it is another's (changed() tells;
    // nothing written). owner must stay open until close.
    error_code open_stream(const file_writer& owner, const std::wstring& stream, const vandel::file_id& expected,
                           uint32_t scheme_word);
    error_code open_stream(const vandel::folder_handle& owner, const std::wstring& stream,
                           const vandel::file_id& expected, uint32_t scheme_word);
    // Creates the entry name of folder for writer_create or writer_fill, only when the name is free
    // (never over a file, never through a link). Returns as open; 32 when it can't be created.
    error_code create_at(const vandel::folder_handle& folder, const std::wstring& name, uint32_t scheme_word,
                         uint64_t size);
    // True when the last open_at, close or rename_and_delete found another file or folder than
    // the one expected, and so left it alone.
    bool changed() const { return changed_; }
    // Why the last open_at left the file's content to its names (and wrote nothing); write when
    // it did not.
    content_verdict kept_for() const { return kept_for_; }
    // True when the last rename_and_delete (close's too) renamed or removed its entry.
    bool altered() const { return altered_; }
    std::wstring result_note() const override;
    // Where the last close or rename_and_delete wiped the attributes of what it removed but their
    // old values may remain on the medium all the same: why.
    std::wstring left_note() const override { return left_note_; }
    // The overwritten values of the attributes of what the last close or rename_and_delete
    // removed, held until they are on the medium (the caller's to keep, or let go).
    vandel::held_values take_held() { return std::move(held_); }
    bool values_held() const override { return !held_.empty(); }

    // Has the first writing pass compare the file's places with before, those it had before its
    // first write: any that moved means the overwrite went elsewhere (went_elsewhere tells).
    void watch_places(std::vector<vandel::file_place> before);
    bool went_elsewhere() const override { return went_elsewhere_; }

    // Returns n random lower-case letters.
    std::wstring random_name(uint64_t n);

    // The scheme whose last write pass overwrites the attributes of a folder that rename_and_delete
    // removes (a file's are overwritten with its own scheme's, at close).
    void set_attribute_scheme(uint32_t scheme_word) { attribute_scheme_ = scheme_word; }

    // Renames a file or an empty folder count times to random names of its own name's length
    // (at least 8) in its folder, then deletes it. A folder that is not empty is neither renamed
    // nor deleted. The attributes users and programs put on a folder are overwritten before it is
    // renamed, and held (take_held). Returns 0; 8 for a missing path when
    // missing_is_error (else 0); 0x10 for a folder that is not empty; 1 when it could not be
    // deleted because it is in use (a mount point, or held open by another program; result_note
    // says which), 0x200 for a link that this system removes only with what it names or shows to
    // no program (result_note says so; it stays), 0x10 also where it still holds entries the
    // system did not list, 32 for any other reason; 0x1000 when a rename failed (renaming stops there,
    // and the path is deleted under its last name); 0x8000 when an attribute of the folder stayed
    // (result_note says which; the folder stays). left_note tells where the old values of its
    // attributes may remain.
    error_code rename_and_delete(const std::wstring& path, int32_t count, bool missing_is_error);
    // The same for the entry name of folder, and only while it is expected: a file or folder
    // found in its place that is another one gives 32 (changed() tells) and is left alone.
    error_code rename_and_delete(const vandel::folder_handle& folder, const std::wstring& name,
                                 const vandel::file_id& expected, int32_t count, bool missing_is_error);

    // Closes a finished job. When the overwrite succeeded, the file is cut to 0 (what another
    // program added up to then overwritten first, see cut) and, unless the rename count is
    // negative, its attributes overwritten and held (take_held) and it is renamed and deleted
    // (that outcome becomes the job's result: 0x8000 where an attribute stayed, result_note says
    // which; left_note tells where their old values may remain). A file whose overwrite failed, also where it kept growing, and one with an attribute
    // that stayed, is left in place under its own name. Returns 0; 2 (nothing changed) when the
    // job has not finished. A named stream (open_stream) is removed instead, through its own
    // handle: 0x2000 where it could not be; altered() tells that it went.
    error_code close() override;

protected:
    void pass_written() override;

private:
    // Forgets the notes and the held values of what it opened or removed before.
    void forget_outcome();
    // open_stream's work, with the stream opened by opener (given the stream's open flags).
    error_code open_stream_with(const std::function<bool(uint32_t)>& opener, const vandel::file_id& expected,
                                uint32_t scheme_word);

    int32_t rename_count_;
    vandel::lcg_random names_;
    // Where open_at found the file: close renames and deletes it there.
    const vandel::folder_handle* folder_ = nullptr;
    std::wstring name_;
    vandel::file_id id_;
    bool changed_ = false;
    bool stream_ = false;  // what is open is a named stream, removed at close
    content_verdict kept_for_ = content_verdict::write;
    bool altered_ = false;
    bool watching_ = false;
    bool went_elsewhere_ = false;
    std::vector<vandel::file_place> before_;
    std::wstring in_use_note_;  // why the last rename_and_delete could not remove its entry
    std::wstring attribute_note_;  // which attribute stayed, and why
    std::wstring left_note_;
    vandel::held_values held_;
    uint32_t attribute_scheme_ = 0;
};

}  // namespace olvex
