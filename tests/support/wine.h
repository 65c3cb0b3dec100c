#pragma once
// Wine and the Windows build's tests. Tests that change machine-wide state (HKLM) run only under
// Wine, in the test run's private prefix, never on a real Windows machine. And the Wine probe
// (vandel/wine.h): every test process answers "not under Wine" (tests/support/each_process), so
// that the Windows build's tests exercise what it does on Windows itself; a test of what it does
// under Wine says so for its scope.
#include "vandel/wine.h"

namespace oblivar::test {

// True inside a Wine process, whatever the probe was told; false on Windows itself and on POSIX.
bool running_under_wine();

// Makes the Wine probe answer under_wine while it lives; the answer before comes back after it.
class wine_answer : public vandel::wine_probe {
public:
    explicit wine_answer(bool under_wine);
    ~wine_answer() override;
    wine_answer(const wine_answer&) = delete;
    wine_answer& operator=(const wine_answer&) = delete;

    bool under_wine() override { return answer_; }

private:
    bool answer_;
    vandel::wine_probe* previous_;
};

}  // namespace oblivar::test
