/*
 * Checks how page-file clearing is read and written on a fake machine registry that each test
 * installs. page_file_clearing_state derives off, always or next shutdown from the
 * ClearPageFileAtShutdown number and the RunOnce entry. set_page_file_clearing writes both and can
 * report a reason code. The fixture builds the two keys with machine() and reads them back with
 * its three helpers.
 */
#include "gui/wipe/page_file.h"
#include "tests/support/fake_registry.h"
#include "vandel/folders.h"

#include <gtest/gtest.h>

namespace {

using namespace olvex;
using oblivar::test::fake_registry;
using oblivar::test::scoped_registry_backend;

const wchar_t* const memory_key = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
const wchar_t* const run_once_key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// A machine's registry in memory, with or without the clearing value.
class PageFile : public ::testing::Test {
protected:
    fake_registry fake;
    // Declared after fake so that fake exists when this scope is built from it. While the scope
    // lives, registry_key calls in the tests and in the code under test reach fake.
    scoped_registry_backend scope{fake};

    // Creates both keys every time, but writes the clearing value and the RunOnce entry only when
    // asked, so a test can build a machine lacking either. A failed ASSERT_TRUE here returns from
    // this helper only.
    void machine(bool with_value, int value = 0, bool run_once_entry = false) {
        vandel::registry_key k;
        ASSERT_TRUE(k.create(vandel::registry_local_machine, memory_key));
        if (with_value) k.write_dword(L"ClearPageFileAtShutdown", value);
        vandel::registry_key r;
        ASSERT_TRUE(r.create(vandel::registry_local_machine, run_once_key));
        if (run_once_entry) r.write_string(L"Tarnhollow_Olvex", L"old");
    }
    bool run_once_entry() {
        vandel::registry_key r;
        // A key that can't be opened also counts as no entry.
        return r.open(vandel::registry_local_machine, run_once_key, 1) && r.value_exists(L"Tarnhollow_Olvex");
    }
    std::wstring run_once_text() {
        vandel::registry_key r;
        r.open(vandel::registry_local_machine, run_once_key, 1);
        return r.read_string(L"Tarnhollow_Olvex");
    }
    uint32_t clearing() {
        vandel::registry_key k;
        k.open(vandel::registry_local_machine, memory_key, 1);
        return k.read_dword(L"ClearPageFileAtShutdown");
    }
};

TEST_F(PageFile, StateFromTheTwoValues) {
    // A value of 1 with the entry present reads as next shutdown. Choosing always removes the
    // entry, and off writes 0.
    machine(true, 1, true);
    EXPECT_EQ(page_file_clearing_state(), page_file_clear_next);
    ASSERT_TRUE(set_page_file_clearing(page_file_clear_always));
    EXPECT_EQ(page_file_clearing_state(), page_file_clear_always);
    EXPECT_FALSE(run_once_entry());
    ASSERT_TRUE(set_page_file_clearing(page_file_clear_off));
    EXPECT_EQ(clearing(), 0u);
    EXPECT_EQ(page_file_clearing_state(), page_file_clear_off);
}

TEST_F(PageFile, AStringValueReadsAsOff) {
    machine(false);
    vandel::registry_key k;
    ASSERT_TRUE(k.open(vandel::registry_local_machine, memory_key, 2));
    // The value exists but as text, so it counts as no setting: the state reads off and setting a
    // mode fails.
    k.write_string(L"ClearPageFileAtShutdown", L"1");
    EXPECT_EQ(page_file_clearing_state(), page_file_clear_off);
    EXPECT_FALSE(set_page_file_clearing(page_file_clear_always));
}

TEST_F(PageFile, NextShutdownLeavesAQuotedOneTimeCommand) {
    std::wstring program;
    if (!vandel::module_path(program)) GTEST_SKIP() << "the test program's path is not known";
    machine(true, 0);
    ASSERT_TRUE(set_page_file_clearing(page_file_clear_next));
    EXPECT_EQ(clearing(), 1u);
    // The program's path is quoted so that a path with blanks stays one argument.
    EXPECT_EQ(run_once_text(), L"\"" + program + L"\" -cmd 40000000");
    EXPECT_EQ(page_file_clearing_state(), page_file_clear_next);
}

TEST_F(PageFile, AMachineWithoutTheValueFailsEveryModeAndKeepsNoEntry) {
    machine(false);
    // All modes run on one machine, so every failed attempt must leave no RunOnce entry behind for
    // the next one.
    for (int mode : {0, 1, 2}) {
        EXPECT_FALSE(set_page_file_clearing(mode)) << mode;
        EXPECT_FALSE(run_once_entry()) << mode;
    }
    vandel::registry_key k;
    ASSERT_TRUE(k.open(vandel::registry_local_machine, memory_key, 1));
    EXPECT_FALSE(k.value_exists(L"ClearPageFileAtShutdown"));  // never created
}

// A failure says why; rights only where the registry refused them.
TEST_F(PageFile, AFailureSaysWhy) {
    enum value_kind { none, number, text };
    const struct {
        const char* machine;
        bool memory_key;
        value_kind value;
        bool run_once;
        bool read_only;
        int mode;
        int why;
    } rows[] = {
        {"clearing at every shutdown", true, number, true, false, page_file_clear_next, page_file_done},
        {"no value", true, none, true, false, page_file_clear_always, page_file_no_setting},
        {"the value as text", true, text, true, false, page_file_clear_always, page_file_no_setting},
        {"no memory key", false, none, true, false, page_file_clear_off, page_file_no_setting},
        {"machine keys read-only for the user", true, number, true, true, page_file_clear_off, page_file_no_rights},
        {"no RunOnce key", true, number, false, false, page_file_clear_always, page_file_failed},
        {"an unknown mode", true, number, true, false, 3, page_file_failed},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.machine);
        // Each row gets its own registry, shadowing the fixture's, so rows never see each other's
        // keys.
        fake_registry machine;
        scoped_registry_backend on(machine);
        vandel::registry_key k;
        if (r.memory_key) {
            ASSERT_TRUE(k.create(vandel::registry_local_machine, memory_key));
        }
        if (r.value == number) k.write_dword(L"ClearPageFileAtShutdown", 1);
        if (r.value == text) k.write_string(L"ClearPageFileAtShutdown", L"1");
        if (r.run_once) {
            ASSERT_TRUE(k.create(vandel::registry_local_machine, run_once_key));
        }
        // Made read-only only after the keys were built, so the setup writes above still succeed.
        machine.set_read_only(vandel::registry_local_machine, r.read_only);
        // Starting at -1 lets the check below catch a call that returns without setting why.
        int why = -1;
        // The call succeeds exactly for the rows whose reason is page_file_done.
        EXPECT_EQ(set_page_file_clearing(r.mode, &why), r.why == page_file_done);
        EXPECT_EQ(why, r.why);
    }
}

TEST_F(PageFile, RefusedModesAndAMissingRegistryChangeNothing) {
    machine(true, 1, true);
    // Modes -1 and 3 are refused without touching the value or the entry.
    for (int mode : {-1, 3}) EXPECT_FALSE(set_page_file_clearing(mode));
    EXPECT_EQ(page_file_clearing_state(), page_file_clear_next);
    // With every registry call failing, setting off is refused, and the state reads off because
    // nothing can be read.
    fake.set_failing(true);
    EXPECT_FALSE(set_page_file_clearing(page_file_clear_off));
    EXPECT_EQ(page_file_clearing_state(), page_file_clear_off);
}

}  // namespace
