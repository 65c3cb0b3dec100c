/*
 * Reads and writes page-file clearing in the local machine's registry. A memory-management DWORD
 * turns clearing on or off, and a RunOnce entry that runs the program with the clear-off command
 * turns "on" into "next shutdown only". page_file_clearing_state derives the mode from these two
 * values; write_clearing sets both and removes its own RunOnce entry when the change fails.
 * Registry exceptions become page_file_failed when writing and clear_off when reading.
 */
#include "gui/wipe/page_file.h"

#include "services/command_bridge.h"
#include "vandel/folders.h"
#include "vandel/registry_key.h"

#include <exception>

namespace olvex {

namespace {

const wchar_t* const memory_key = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
const wchar_t* const clear_value = L"ClearPageFileAtShutdown";
const wchar_t* const run_once_key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const wchar_t* const run_once_value = L"Tarnhollow_Olvex";

bool holds_dword(const vandel::registry_key& key, const wchar_t* name) {
    // A missing value and a value of another type both count as the setting being absent.
    return key.value_exists(name) && key.value_type(name) == vandel::registry_dword_kind;
}

// Why a machine key did not open for writing: rights only where the system said so.
int refusal_of(const vandel::registry_key& key) {
    return key.last_open_result() == vandel::reg::access_denied ? page_file_no_rights : page_file_failed;
}

// Returns page_file_done when the mode was written, else why not.
int write_clearing(int mode) {
    if (mode < page_file_clear_off || mode > page_file_clear_always) return page_file_failed;
    vandel::registry_key run_once;
    bool entry_written = false;
    int result = page_file_failed;
    try {
        // The RunOnce key opens first, so a refusal there stops the call before anything is
        // written.
        if (!run_once.open(vandel::registry_local_machine, run_once_key, 2)) return refusal_of(run_once);
        if (mode == page_file_clear_next) {
            std::wstring program;
            if (!vandel::module_path(program) || program.empty()) return page_file_failed;
            // At the next start the entry switches clearing off again, so the clearing turned on
            // below lasts for a single shutdown.
            run_once.write_string(run_once_value, page_file_run_once_command(program));
            entry_written = true;
        }
        vandel::registry_key memory;
        if (!memory.open(vandel::registry_local_machine, memory_key, 2)) {
            // A missing memory-management key counts as the setting being absent, not as a
            // refusal.
            result = memory.last_open_result() == vandel::reg::file_not_found ? page_file_no_setting : refusal_of(memory);
        } else if (!holds_dword(memory, clear_value)) {
            result = page_file_no_setting;
        } else {
            memory.write_dword(clear_value, mode == page_file_clear_off ? 0 : 1);
            result = page_file_done;
        }
        // Only now that the machine-wide value says what the user chose may the entry that
        // would switch clearing off go.
        if (result == page_file_done && mode != page_file_clear_next && run_once.value_exists(run_once_value) &&
            !run_once.delete_value(run_once_value))
            result = page_file_failed;
    } catch (const std::exception&) {
        result = page_file_failed;
    }
    // Only an entry written by this call is removed; an entry that was already there stays as it
    // was.
    if (result != page_file_done && entry_written) {
        try {
            run_once.delete_value(run_once_value);
        } catch (const std::exception&) {
        }
    }
    return result;
}

}  // namespace

int page_file_clearing_state() {
    try {
        vandel::registry_key memory;
        // A key that won't open, a missing or non-DWORD value, and any value other than 1 all read
        // as off.
        if (!memory.open(vandel::registry_local_machine, memory_key, 1) || !holds_dword(memory, clear_value) ||
            memory.read_dword(clear_value) != 1)
            return page_file_clear_off;
        vandel::registry_key run_once;
        // A present entry means clearing is on but will be switched off at the next start, so the
        // mode is next; the entry's content is not checked.
        if (run_once.open(vandel::registry_local_machine, run_once_key, 1) && run_once.value_exists(run_once_value))
            return page_file_clear_next;
        return page_file_clear_always;
    } catch (const std::exception&) {
        return page_file_clear_off;
    }
}

std::wstring page_file_run_once_command(const std::wstring& program_path) {
    command_bridge bridge(L".tmp");
    return bridge.command_line(program_path, CMD_PAGE_FILE_CLEAR_OFF, command_payload{});
}

bool set_page_file_clearing(int mode, int* why) {
    const int result = write_clearing(mode);
    // why may be null when the caller needs only success or failure.
    if (why) *why = result;
    return result == page_file_done;
}

}  // namespace olvex
