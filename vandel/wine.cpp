/*
 * Answers under_wine from the installed probe when one is set, else from the system's own check.
 */
#include "vandel/wine.h"

#include <atomic>

namespace vandel {

namespace {
std::atomic<wine_probe*> g_probe{nullptr};
}

// Returns the replaced probe, so a caller can later reinstall it.
wine_probe* set_wine_probe(wine_probe* p) { return g_probe.exchange(p); }

bool under_wine() {
    wine_probe* p = g_probe.load();
    return p ? p->under_wine() : detail::system_under_wine();
}

}  // namespace vandel
