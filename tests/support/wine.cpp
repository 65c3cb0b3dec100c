/*
 * Forwards the Wine check to vandel, and installs a probe that puts the previous one back when it
 * goes.
 */
#include "tests/support/wine.h"

namespace oblivar::test {

bool running_under_wine() { return vandel::detail::system_under_wine(); }

wine_answer::wine_answer(bool under_wine) : answer_(under_wine), previous_(vandel::set_wine_probe(this)) {}

wine_answer::~wine_answer() { vandel::set_wine_probe(previous_); }

}  // namespace oblivar::test
