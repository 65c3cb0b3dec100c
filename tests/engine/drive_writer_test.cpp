// The volume and device writer over image files standing for devices and volumes.
#include "engine/drive_writer.h"

#include "engine/drives.h"
#include "engine/scheme.h"
#include "tests/support/image_targets.h"
#include "tests/support/manual_clock.h"
#include "tests/support/sandbox.h"
#include "vandel/file_stream.h"
#include "vandel/files.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace olvex;
using oblivar::test::image_targets;
using oblivar::test::make_dirs;
using oblivar::test::read_bytes;
using oblivar::test::write_bytes;

// Not a multiple of the 64 KiB block, nor of 4096.
constexpr size_t odd_size = 3 * 65536 + 12345;

// Every test gets a fresh sandbox whose image_targets stand in for the machine's devices and
// volumes, and SetUp fills them. The writer under test reaches them through the drive queries.
class drive_writer_test : public oblivar::test::sandbox_test {
protected:
    // Built over sb, so every image and folder it makes lives inside the sandbox and goes with it.
    image_targets t{sb};

    // Every image is filled with one fill byte. A test tells whether anything was written by
    // comparing the file with a string of that same byte.
    std::wstring image(const std::wstring& name, size_t size) { return t.image(name, size, '\x5A'); }
    std::wstring folder(const std::wstring& name) { return t.folder(name); }
    // Device 2 holds volumes a and b; volume c stands alone.
    void SetUp() override {
        // odd_size is no multiple of the block. Opening this device therefore checks that the
        // writer ends at the exact length and does not round up.
        t.add_device(2, {image(L"disk2.img", odd_size), L"SER-2", 512, true, true});
        // Volumes a and b list device 2, so opening device 2 has to take both of them before it
        // writes.
        t.add_volume({folder(L"a"), image(L"a.img", 8192), L"", kind_fixed, {2}, false, L"", -1});
        t.add_volume({folder(L"b"), image(L"b.img", 8192), L"", kind_fixed, {2}, false, L"", -1});
        // Volume c lists no device, so it can only be reached by opening it as a volume.
        t.add_volume({folder(L"c"), image(L"c.img", odd_size), L"", kind_fixed, {}, false, L"", -1});
    }
    // probe_target returns 0 only for a target that opens. The identity it fills is what
    // open_device and open_volume compare the live target against. A failed probe leaves it empty.
    std::wstring identity_of(const std::wstring& path) {
        std::wstring name, identity;
        uint64_t size = 0;
        EXPECT_EQ(probe_target(path, name, size, identity), 0) << "cannot probe the target";
        return identity;
    }
    // True when nobody holds the image (a held volume refuses an exclusive open).
    static bool free_to_open(const std::wstring& image) {
        vandel::file_stream s;
        return s.open(image, vandel::open_device | vandel::open_share_none | vandel::open_read);
    }
    // Drives the writer to its end by stepping until step returns false. The outcome is then read
    // from result() and bytes_done().
    static void run(poller& w) {
        while (w.step(false)) {
        }
    }
};

// Scheme 0 with verify_last gives two passes over the device, a write and a verify. So bytes_total
// is 2 × odd_size = 2 × (3 × 65536 + 12345) = 2 × 208953 = 417906 bytes.
TEST_F(drive_writer_test, wipes_a_device_over_its_exact_length_holding_its_volumes) {
    drive_writer w;
    // PhysicalDrive2 is parsed down to device 2, the same device that identity_of(L"2") probed.
    ASSERT_EQ(w.open_device(L"PhysicalDrive2", 0 | verify_last, identity_of(L"2")), 0);
    EXPECT_EQ(w.kind(), 2);
    EXPECT_FALSE(w.buffered());
    EXPECT_EQ(w.size(), odd_size);
    EXPECT_EQ(w.bytes_total(), 2 * odd_size);
    // Volumes are taken in the order the provider lists them, and this happens at open, before the
    // first step.
    EXPECT_EQ(t.taken(), (std::vector<std::wstring>{folder(L"a"), folder(L"b")}));
    EXPECT_FALSE(free_to_open(sb.path(L"a.img")));
    run(w);
    EXPECT_EQ(w.result(), 0);
    EXPECT_EQ(w.bytes_done(), 2 * odd_size);
    EXPECT_EQ(w.close(), 0);
    // Scheme 0 leaves every byte of the device image zero, right up to its odd end.
    EXPECT_EQ(read_bytes(sb.path(L"disk2.img")), std::string(odd_size, '\0'));
    // The volumes stay held until the writer is reset, as the engine does when the item ends.
    EXPECT_FALSE(free_to_open(sb.path(L"b.img")));
    // Only reset releases the volumes; the close above left them held.
    w.reset();
    EXPECT_TRUE(free_to_open(sb.path(L"a.img")));
    EXPECT_TRUE(free_to_open(sb.path(L"b.img")));
}

// A path inside volume c is enough, because the writer resolves it to c's root. Scheme 3 means
// three passes: 3 × 208953 = 626859 bytes.
TEST_F(drive_writer_test, wipes_a_volume_over_its_exact_length) {
    drive_writer w;
    ASSERT_EQ(w.open_volume(sb.path(L"c/some/file"), 3, identity_of(sb.path(L"c"))), 0);
    EXPECT_EQ(t.taken(), (std::vector<std::wstring>{folder(L"c")}));
    EXPECT_EQ(w.bytes_total(), 3 * odd_size);
    run(w);
    EXPECT_EQ(w.result(), 0);
    EXPECT_EQ(w.close(), 0);
    const std::string after = read_bytes(sb.path(L"c.img"));
    EXPECT_EQ(after.size(), odd_size);
    // No run of 64 fill bytes survives anywhere, so every part of the image was overwritten.
    EXPECT_EQ(after.find(std::string(64, '\x5A')), std::string::npos);
}

TEST_F(drive_writer_test, a_device_without_volumes_holds_nothing) {
    // Device 5 is listed by no volume, so opening it takes nothing.
    t.add_device(5, {image(L"disk5.img", 4096), L"", 512, true, true});
    drive_writer w;
    ASSERT_EQ(w.open_device(L"5", 0, identity_of(L"5")), 0);
    EXPECT_TRUE(t.taken().empty());
    run(w);
    EXPECT_EQ(w.result(), 0);
}

// Each row arranges one refusal and opens a fresh writer. The code must come back from open and
// from result(), the writer must stay closed with nothing to step, and nothing may be taken. The
// final reads show no image was written.
TEST_F(drive_writer_test, refuses_before_writing_anything) {
    const std::wstring device = identity_of(L"2");
    const std::wstring volume = identity_of(sb.path(L"c"));
    // This volume has an empty image path, so it has nothing to open raw.
    t.add_volume({folder(L"raw-less"), L"", L"", kind_fixed, {}, false, L"", -1});
    // The swap row puts other.img under device 2. The identity probed beforehand no longer
    // matches, and the writer refuses it.
    image(L"other.img", odd_size);
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::function<error_code(drive_writer&)> open;
        error_code code;
    } rows[] = {
        {"the system's device", [&] { t.set_system_devices(std::vector<int32_t>{2}); },
         [&](drive_writer& w) { return w.open_device(L"2", 0, device); }, err_access_denied},
        {"system devices unknown", [&] { t.set_system_devices(std::nullopt); },
         [&](drive_writer& w) { return w.open_device(L"2", 0, device); }, err_access_denied},
        {"a volume of the system's device", [&] { t.set_system_volume(folder(L"b")); },
         [&](drive_writer& w) { return w.open_device(L"2", 0, device); }, err_access_denied},
        {"another medium under the number", [&] { t.swap_device_image(2, sb.path(L"other.img")); },
         [&](drive_writer& w) { return w.open_device(L"2", 0, device); }, err_access_denied},
        {"no identity from the analysis", [] {}, [&](drive_writer& w) { return w.open_device(L"2", 0, L""); },
         err_invalid_input},
        {"no such device", [] {}, [&](drive_writer& w) { return w.open_device(L"PhysicalDrive9", 0, device); },
         err_invalid_input},
        {"the system's volume", [&] { t.set_system_volume(folder(L"c")); },
         [&](drive_writer& w) { return w.open_volume(sb.path(L"c"), 0, volume); }, err_access_denied},
        {"system volume unknown", [&] { t.set_system_volume(L""); },
         [&](drive_writer& w) { return w.open_volume(sb.path(L"c"), 0, volume); }, err_access_denied},
        {"a volume the analysis did not see", [] {},
         [&](drive_writer& w) { return w.open_volume(sb.path(L"c"), 0, device); }, err_access_denied},
        {"on no volume", [] {}, [&](drive_writer& w) { return w.open_volume(sb.path(L"elsewhere"), 0, volume); },
         err_invalid_input},
        {"a volume that opens no raw", [] {},
         [&](drive_writer& w) { return w.open_volume(sb.path(L"raw-less"), 0, volume); }, err_invalid_input},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        r.arrange();
        drive_writer w;
        EXPECT_EQ(r.open(w), r.code);
        EXPECT_EQ(w.result(), r.code);
        EXPECT_EQ(w.state(), writer_closed);
        EXPECT_FALSE(w.step(false));
        EXPECT_TRUE(t.taken().empty());
        // Undo the arrangement for the next row.
        t.set_system_devices(std::vector<int32_t>{});
        t.set_system_volume(L"<system>");
        t.swap_device_image(2, sb.path(L"disk2.img"));
    }
    EXPECT_EQ(read_bytes(sb.path(L"disk2.img")), std::string(odd_size, '\x5A'));
    EXPECT_EQ(read_bytes(sb.path(L"c.img")), std::string(odd_size, '\x5A'));
}

// Volume e's flag makes it untakeable. d is taken first and then released when e fails, so taken()
// still records d while its image opens freely again. The device image is left unwritten.
TEST_F(drive_writer_test, a_volume_that_cant_be_taken_releases_everything) {
    t.add_device(6, {image(L"disk6.img", 8192), L"", 512, true, true});
    t.add_volume({folder(L"d"), image(L"d.img", 4096), L"", kind_fixed, {6}, false, L"", -1});
    t.add_volume({folder(L"e"), image(L"e.img", 4096), L"", kind_fixed, {6}, true, L"", -1});
    drive_writer w;
    EXPECT_EQ(w.open_device(L"6", 0, identity_of(L"6")), err_access_denied);
    EXPECT_EQ(w.result(), err_access_denied);
    EXPECT_EQ(w.state(), writer_closed);
    EXPECT_EQ(t.taken(), (std::vector<std::wstring>{folder(L"d")}));
    EXPECT_TRUE(free_to_open(sb.path(L"d.img")));
    EXPECT_TRUE(free_to_open(sb.path(L"disk6.img")));
    EXPECT_EQ(read_bytes(sb.path(L"disk6.img")), std::string(8192, '\x5A'));

    // The same writer is reused after the failure. A lone volume with the same flag is refused the
    // same way and left free.
    t.add_volume({folder(L"f"), image(L"f.img", 4096), L"", kind_fixed, {}, true, L"", -1});
    EXPECT_EQ(w.open_volume(sb.path(L"f"), 0, identity_of(sb.path(L"f"))), err_access_denied);
    EXPECT_TRUE(free_to_open(sb.path(L"f.img")));
}

// A volume another program holds (here its image, open without sharing) fails busy, with the
// note that says so: nothing is taken or written.
TEST_F(drive_writer_test, a_volume_in_use_is_busy) {
    oblivar::test::manual_clock clock;  // the retry's pause passes at once
    const std::wstring identity = identity_of(sb.path(L"c"));
    // Holds c.img without sharing, so the writer's own open fails. The open is retried, and after
    // the retry it reports busy.
    vandel::file_stream holder(sb.path(L"c.img"), vandel::open_read | vandel::open_share_none);
    ASSERT_TRUE(holder.is_open());
    drive_writer w;
    EXPECT_EQ(w.open_volume(sb.path(L"c"), 0, identity), err_busy);
    EXPECT_EQ(w.result_note(), in_use_note());
    EXPECT_EQ(w.state(), writer_closed);
    EXPECT_TRUE(t.taken().empty());
    holder.close();
    EXPECT_EQ(read_bytes(sb.path(L"c.img")), std::string(odd_size, '\x5A'));
}

// A second open on an active writer returns err_invalid_state and leaves the first open's state
// and result untouched.
TEST_F(drive_writer_test, open_on_an_active_writer_changes_nothing) {
    drive_writer w;
    ASSERT_EQ(w.open_volume(sb.path(L"c"), 0, identity_of(sb.path(L"c"))), 0);
    EXPECT_EQ(w.open_device(L"2", 0, identity_of(L"2")), err_invalid_state);
    EXPECT_EQ(w.open_volume(sb.path(L"c"), 0, identity_of(sb.path(L"c"))), err_invalid_state);
    EXPECT_EQ(w.state(), writer_active);
    EXPECT_EQ(w.result(), 0);
}

// The machine's own provider, through paths that open nothing.
TEST(drive_writer_system, refuses_what_names_no_raw_target) {
    drive_writer w;
    // Uses the real provider. Drive numbers from 16 up are refused as text, as
    // parses_device_references also shows, so this fails as invalid input.
    EXPECT_EQ(w.open_device(L"PhysicalDrive17", 0, L"x"), err_invalid_input);
    // A network share (Windows), a kernel tree (Linux): no volume that opens raw.
    const bool windows = vandel::path_style::native == vandel::path_style::windows;
    EXPECT_EQ(w.open_volume(windows ? L"\\\\server\\share\\dir" : L"/proc/self", 0, L"x"), err_invalid_input);
    // result() keeps the code of the latest failed open.
    EXPECT_EQ(w.result(), err_invalid_input);
}

}  // namespace
