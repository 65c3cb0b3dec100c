// The Windows build's tests exercise what it does on Windows itself, also where they run under
// Wine: the Wine probe answers no in every test process, unless a test asks otherwise
// (oblivar::test::wine_answer). The programs the tests start ask the system themselves.
#include "tests/support/wine.h"

namespace {

oblivar::test::wine_answer windows_itself(false);

}  // namespace
