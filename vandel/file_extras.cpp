/*
 * Lists named streams through a process-wide lister that tests can install, falling back to the
 * system's own listing when none is set.
 */
#include "vandel/file_extras.h"

#include <atomic>

namespace vandel {

namespace {
std::atomic<stream_lister*> g_lister{nullptr};
}

stream_lister* set_stream_lister(stream_lister* p) { return g_lister.exchange(p); }

bool list_named_streams(const std::wstring& path, std::vector<named_stream>& out) {
    stream_lister* p = g_lister.load();
    return p ? p->list(path, out) : detail::system_list_named_streams(path, out);
}

}  // namespace vandel
