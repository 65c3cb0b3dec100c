/*
 * Implements the in-memory registry as a tree of nodes, one root for each of scopes 1 to 5. Paths
 * are split on backslashes into lower-cased parts that index each node's children. Values keep
 * their names as set and are matched by lower-casing both sides. Opening or creating a key hands
 * out a heap open_handle that shares ownership of its node, so a deleted node stays alive through
 * such handles. Its deleted flag makes later value calls return reg::key_deleted. Every handle
 * call first checks the failing switch, then checks that the handle is still in handles_.
 */
#include "tests/support/fake_registry.h"

#include "vandel/strings.h"

#include <algorithm>
#include <cstring>

namespace oblivar::test {

namespace reg = vandel::reg;

// Children are held by shared_ptr so that open handles keep a key alive after delete_key removes
// it from its parent.
struct fake_registry::node {
    struct value {
        std::wstring name;
        uint32_t type;
        std::vector<uint8_t> data;
    };
    std::map<std::wstring, std::shared_ptr<node>> children;  // by lower-cased name
    std::vector<value> values;                                // in the order first set
    // Set by delete_key when the key leaves its parent, so handles still open on it fail with
    // reg::key_deleted.
    bool deleted = false;

    // Compares lower-cased names one by one, so a value set as "Run" is found as "RUN". It returns
    // null when no value matches.
    value* find_value(const std::wstring& name) {
        const std::wstring key = vandel::to_lower(name);
        for (auto& v : values)
            if (vandel::to_lower(v.name) == key) return &v;
        return nullptr;
    }
};

struct fake_registry::open_handle {
    std::shared_ptr<node> target;
    // Fixed when the key is opened; set_value and delete_value refuse through a handle where this
    // is false.
    bool writable;
};

namespace {

// Doubled, leading and trailing backslashes yield no empty parts. An empty path gives no parts and
// so names the scope's root.
std::vector<std::wstring> parts_of(const std::wstring& path) {
    std::vector<std::wstring> parts;
    std::wstring part;
    for (wchar_t c : path) {
        if (c == L'\\') {
            if (!part.empty()) parts.push_back(vandel::to_lower(part));
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(vandel::to_lower(part));
    return parts;
}

}  // namespace

fake_registry::fake_registry() {
    // Any scope outside 1 to 5 makes find return null, and open_key and create_key return
    // reg::invalid_handle.
    for (int scope = 1; scope <= 5; ++scope) roots_[scope] = std::make_shared<node>();
}

fake_registry::~fake_registry() {
    // Frees the handles a test never closed.
    for (open_handle* h : handles_) delete h;
}

// Walks the lower-cased parts from the scope's root and returns a raw pointer whose node is owned
// by the tree.
fake_registry::node* fake_registry::find(int scope, const std::wstring& path) const {
    auto r = roots_.find(scope);
    if (r == roots_.end()) return nullptr;
    node* n = r->second.get();
    for (const auto& part : parts_of(path)) {
        auto c = n->children.find(part);
        if (c == n->children.end()) return nullptr;
        n = c->second.get();
    }
    return n;
}

bool fake_registry::key_exists(int scope, const std::wstring& path) const { return find(scope, path) != nullptr; }

long fake_registry::open_key(int scope, const std::wstring& path, uint32_t access, handle& out) {
    if (failing_) return reg::access_denied;
    if (!roots_.count(scope)) return reg::invalid_handle;
    node* n = find(scope, path);
    if (!n) return reg::file_not_found;
    // Only bits of key_write that are not also in key_read make a handle writable, so a read mask
    // sharing bits with key_write still opens read-only.
    const bool writable = (access & reg::key_write & ~reg::key_read) != 0;
    // A read-only scope refuses writable opens but still lets keys be opened for reading.
    if (writable && read_only_[scope]) return reg::access_denied;
    std::shared_ptr<node> target = roots_[scope];
    // The walk is repeated with shared_ptrs because find gives a raw pointer. Every part exists,
    // since find just succeeded, so operator[] creates nothing here.
    for (const auto& part : parts_of(path)) target = target->children[part];
    auto* h = new open_handle{target, writable};
    handles_.insert(h);
    out = h;
    return reg::ok;
}

long fake_registry::create_key(int scope, const std::wstring& path, uint32_t access, handle& out) {
    // create_key refuses on a read-only scope whatever access it is asked for.
    if (failing_ || read_only_[scope]) return reg::access_denied;
    if (!roots_.count(scope)) return reg::invalid_handle;
    std::shared_ptr<node> target = roots_[scope];
    for (const auto& part : parts_of(path)) {
        auto& child = target->children[part];
        // Missing keys along the path are made, so creating a deep path also creates every key
        // above it.
        if (!child) child = std::make_shared<node>();
        target = child;
    }
    auto* h = new open_handle{target, (access & reg::key_write & ~reg::key_read) != 0};
    handles_.insert(h);
    out = h;
    return reg::ok;
}

void fake_registry::close_key(handle key) {
    auto* h = static_cast<open_handle*>(key);
    // erase returns 0 for a handle not in the set, so closing one twice frees it only once.
    if (handles_.erase(h)) delete h;
}

long fake_registry::delete_key(int scope, const std::wstring& path, uint32_t) {
    if (failing_) return reg::access_denied;
    const auto parts = parts_of(path);
    // An empty path names the root, which can't be deleted.
    if (parts.empty()) return reg::access_denied;
    std::wstring parent_path;
    // Rebuilds the parent's path as each part but the last followed by a backslash; for a\b\c this
    // gives a\b\.
    for (size_t i = 0; i + 1 < parts.size(); ++i) parent_path += parts[i] + L"\\";
    node* parent = find(scope, parent_path);
    if (!parent) return reg::file_not_found;
    auto c = parent->children.find(parts.back());
    if (c == parent->children.end()) return reg::file_not_found;
    // A key that still has sub-keys is refused, as the system registry does.
    if (!c->second->children.empty()) return reg::access_denied;
    c->second->deleted = true;
    parent->children.erase(c);
    return reg::ok;
}

long fake_registry::set_value(handle key, const std::wstring& name, uint32_t type, const void* data, uint32_t size) {
    auto* h = static_cast<open_handle*>(key);
    if (failing_) return reg::access_denied;
    if (!handles_.count(h)) return reg::invalid_handle;
    if (h->target->deleted) return reg::key_deleted;
    if (!h->writable) return reg::access_denied;
    const auto* p = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> bytes(p, p + size);
    // Setting an existing name replaces its type and data, but keeps its place in the order and
    // the spelling it was first set with.
    if (auto* v = h->target->find_value(name)) {
        v->type = type;
        v->data = std::move(bytes);
    } else {
        h->target->values.push_back({name, type, std::move(bytes)});
    }
    return reg::ok;
}

long fake_registry::query_value(handle key, const std::wstring& name, uint32_t* type, void* data, uint32_t* size) {
    auto* h = static_cast<open_handle*>(key);
    if (failing_) return reg::access_denied;
    if (!handles_.count(h)) return reg::invalid_handle;
    if (h->target->deleted) return reg::key_deleted;
    auto* v = h->target->find_value(name);
    if (!v) return reg::file_not_found;
    if (type) *type = v->type;
    const auto n = static_cast<uint32_t>(v->data.size());
    if (data) {
        // Asking for data without a size pointer is refused as reg::invalid_handle.
        if (!size) return reg::invalid_handle;
        // When the buffer is too small, nothing is copied, and *size gets the length needed; a
        // 4-byte buffer for 8 bytes of data comes back with *size 8 and reg::more_data.
        if (*size < n) {
            *size = n;
            return reg::more_data;
        }
        if (n) std::memcpy(data, v->data.data(), n);
    }
    // With data null and size given, only the length is reported.
    if (size) *size = n;
    return reg::ok;
}

long fake_registry::delete_value(handle key, const std::wstring& name) {
    auto* h = static_cast<open_handle*>(key);
    if (failing_) return reg::access_denied;
    if (!handles_.count(h)) return reg::invalid_handle;
    if (h->target->deleted) return reg::key_deleted;
    if (!h->writable) return reg::access_denied;
    auto& values = h->target->values;
    const std::wstring lower = vandel::to_lower(name);
    auto it = std::find_if(values.begin(), values.end(),
                           [&](const node::value& v) { return vandel::to_lower(v.name) == lower; });
    if (it == values.end()) return reg::file_not_found;
    values.erase(it);
    return reg::ok;
}

long fake_registry::flush_key(handle key) {
    auto* h = static_cast<open_handle*>(key);
    if (failing_) return reg::access_denied;
    if (!handles_.count(h)) return reg::invalid_handle;
    // Flushing changes nothing; it reports only failure, a stale handle or a deleted key.
    return h->target->deleted ? reg::key_deleted : reg::ok;
}

long fake_registry::value_count(handle key, uint32_t& count) {
    auto* h = static_cast<open_handle*>(key);
    if (failing_) return reg::access_denied;
    if (!handles_.count(h)) return reg::invalid_handle;
    if (h->target->deleted) return reg::key_deleted;
    count = static_cast<uint32_t>(h->target->values.size());
    return reg::ok;
}

long fake_registry::value_name(handle key, uint32_t index, uint32_t capacity, std::wstring& out) {
    auto* h = static_cast<open_handle*>(key);
    if (failing_) return reg::access_denied;
    if (!handles_.count(h)) return reg::invalid_handle;
    if (h->target->deleted) return reg::key_deleted;
    // Indexes follow the order of values, so enumerating from 0 upward lists values in the order
    // they were first set.
    if (index >= h->target->values.size()) return reg::no_more_items;
    const std::wstring& name = h->target->values[index].name;
    // capacity must leave room for a terminating character, so a 5-character name needs a capacity
    // of 6.
    if (name.size() + 1 > capacity) return reg::more_data;
    out = name;
    return reg::ok;
}

}  // namespace oblivar::test
