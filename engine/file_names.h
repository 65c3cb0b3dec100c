#pragma once
// The one keeper of what a job knows of hard links: the names each file to be wiped has in the
// job, whether one of them wiped its content, and, just before a file's first byte is written,
// which of those names still lead to that very file, against the names it has then. A count
// another program can make equal (a name taken away, another given) decides nothing: each name
// is looked at through its own folders and proved by the file's id.
#include "engine/file_writer.h"
#include "engine/folder_chain.h"
#include "engine/item_tree.h"
#include "vandel/files.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace olvex {

class file_names {
public:
    // What counting the names found, by item.
    struct counted {
        // A name reached twice (given, and matched by a wildcard): it takes part once.
        std::vector<int64_t> repeated;
        // A name whose content goes through another name of the job, or stays for names outside it.
        std::vector<int64_t> unwritten;
        // A name of a file with names outside the job, which keep its content.
        std::vector<int64_t> shared;
    };

    // Counts the names each file to be wiped (a plain file with item_wipe and a known id) has in
    // the job against the names it has; forgets what it knew. A name that can't be told from the
    // file's others is not counted: its content then stays rather than be taken from a name
    // outside the job. Returns what it found.
    counted count(const std::vector<job_item>& items);
    // Returns what may be done with the content of a file of the job, found just now by one of its
    // names (reached through its folders, or opened by it) to be the file id with links names (0
    // when that can't be read): wiped_already once a name of the job wiped it; write when every
    // name it has is a name of the job that still leads to it, each looked at now; else
    // names_unknown for a count that can't be read, other_names for any other.
    content_verdict verdict(const std::vector<job_item>& items, const vandel::file_id& id, uint32_t links);
    // Notes that a name of the job wiped the content of the file id.
    void wiped(const vandel::file_id& id) { wiped_.insert(id); }

private:
    // A name the analysis told from the file's others: its item, and its entry as its folder lists it.
    struct name {
        int64_t item;
        std::wstring entry;
    };
    std::map<vandel::file_id, std::vector<name>> files_;  // files with several names, in the job or outside it
    std::set<vandel::file_id> wiped_;
    folder_chain folders_;  // reaches the folders of a file's names, apart from the job's own chain
};

}  // namespace olvex
