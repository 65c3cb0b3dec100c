// Win32 side of the Wine probe: Wine's ntdll exports wine_get_version, Windows' does not.
#include "vandel/wine.h"
#include "vandel/win32/windows.h"

namespace vandel::detail {

bool system_under_wine() {
    static const bool wine = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
}

}  // namespace vandel::detail
