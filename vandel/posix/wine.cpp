// POSIX side of the Wine probe: a POSIX build never runs under Wine.
#include "vandel/wine.h"

namespace vandel::detail {

bool system_under_wine() { return false; }

}  // namespace vandel::detail
