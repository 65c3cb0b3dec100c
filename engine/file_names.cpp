#include "engine/file_names.h"

#include "vandel/folder_handle.h"
#include "vandel/strings.h"

#include <algorithm>
#include <utility>

namespace olvex {

namespace {

// Windows compares names without case.
std::wstring folded(const std::wstring& name) {
    return vandel::path_style::native == vandel::path_style::windows ? vandel::to_lower(name) : name;
}

// A folder that holds given files, listed once.
struct listed_folder {
    vandel::file_id id;
    std::vector<vandel::folder_entry> entries;
};

}  // namespace

file_names::counted file_names::count(const std::vector<job_item>& items) {
    files_.clear();
    wiped_.clear();
    folders_.clear();
    std::map<vandel::file_id, std::vector<size_t>> files;
    for (size_t i = 0; i < items.size(); ++i) {
        const job_item& item = items[i];
        if (item.result == 0 && (item.flags & item_wipe) && !(item.flags & (item_folder | item_link)) && item.id.known)
            files[item.id].push_back(i);
    }
    std::map<std::wstring, listed_folder> listed;
    // One name: the folder that holds it and its name there, as that folder lists it. False when
    // it can't be told which of the file's names it is.
    auto name_of = [&](size_t i, std::pair<vandel::file_id, std::wstring>& out) {
        const job_item& item = items[i];
        const std::wstring given = folder_chain::entry_name(items, static_cast<int64_t>(i));
        if (item.parent >= 0) {
            out = {items[static_cast<size_t>(item.parent)].id, given};
            return true;
        }
        // A given path may spell its name otherwise than its folder lists it (case, or a short
        // name on Windows): the listing tells which name it is.
        const std::wstring dir = vandel::directory_part(item.name_text());
        auto at = listed.find(dir);
        if (at == listed.end()) {
            listed_folder l;
            vandel::folder_handle h;
            if (h.open(dir.empty() ? L"." : dir) && h.list(l.entries) >= 0) l.id = h.id();
            at = listed.emplace(dir, std::move(l)).first;
        }
        const listed_folder& l = at->second;
        const vandel::folder_entry* only = nullptr;
        size_t count = 0;
        for (const vandel::folder_entry& e : l.entries) {
            if (e.info.id != item.id) continue;
            only = &e;
            ++count;
            if (folded(e.name) == folded(given)) break;
        }
        if (!l.id.known || !only || (count > 1 && folded(only->name) != folded(given))) return false;
        out = {l.id, only->name};
        return true;
    };

    counted found;
    for (const auto& [file, indexes] : files) {
        uint32_t links = 0;
        for (size_t i : indexes) links = std::max(links, items[i].links);
        if (indexes.size() == 1 && links <= 1) continue;
        std::set<std::pair<vandel::file_id, std::wstring>> seen;
        std::vector<name>& names = files_[file];
        std::vector<size_t> taking_part;
        for (size_t i : indexes) {
            std::pair<vandel::file_id, std::wstring> where;
            const bool known = name_of(i, where);
            if (known && !seen.insert({where.first, folded(where.second)}).second) {
                found.repeated.push_back(static_cast<int64_t>(i));
                continue;
            }
            if (known) names.push_back({static_cast<int64_t>(i), where.second});
            taking_part.push_back(i);
        }
        // Written once, through the first of its names; with names outside, not at all.
        const bool shared = links > names.size();
        for (size_t i : taking_part) {
            if (shared || i != taking_part.front()) found.unwritten.push_back(static_cast<int64_t>(i));
            if (shared) found.shared.push_back(static_cast<int64_t>(i));
        }
    }
    return found;
}

content_verdict file_names::verdict(const std::vector<job_item>& items, const vandel::file_id& id, uint32_t links) {
    if (wiped_.count(id) != 0) return content_verdict::wiped_already;
    if (links == 0) return content_verdict::names_unknown;
    // Its one name is the one it was just found by.
    if (links == 1) return content_verdict::write;
    const auto file = files_.find(id);
    if (file == files_.end() || file->second.size() < links) return content_verdict::other_names;
    // Each name is looked at where it is now, through its own folders; one entry reached by two
    // names of the job counts once.
    std::set<std::pair<vandel::file_id, std::wstring>> leading;
    for (const name& n : file->second) {
        const vandel::folder_handle* holder = nullptr;
        struct vandel::file_info found;
        if (folders_.holder(items, n.item, holder) != folder_chain::reached ||
            holder->entry(n.entry, found) == vandel::kind_missing || found.reparse_point || found.id != id)
            continue;
        leading.insert({holder->id(), folded(n.entry)});
    }
    // Held open, a folder could not be renamed or removed on Windows.
    folders_.clear();
    return leading.size() >= links ? content_verdict::write : content_verdict::other_names;
}

}  // namespace olvex
