// One job over folders on two volumes (ext4 on images of the sandbox): before each folder goes, the
// new names of what it held are on its own volume's medium, which a push of the other volume's
// doesn't put there. The raw images are scanned outside their journals for the former names.
#include "engine/engine.h"
#include "tests/engine/job_runner.h"
#include "tests/support/image_scan.h"
#include "tests/support/mount.h"
#include "tests/support/posix/volume_tools.h"
#include "tests/support/sandbox.h"
#include "vandel/os_text.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace oblivar::test;

const std::string name_marker = "Lab_Report_Of_Another_Volume_3a9c51_";

TEST(two_volumes_image, former_names_are_on_each_volumes_medium_before_its_folder_goes) {
    sandbox sb;
    std::unique_ptr<scoped_image_fs> volumes[2];
    std::wstring folders[2];
    for (int v = 0; v < 2; ++v) {
        const std::wstring name = v == 0 ? L"first" : L"second";
        volumes[v] = std::make_unique<scoped_image_fs>(sb, sb.path(name + L".img"), sb.path(name), 64,
                                                       "mkfs.ext4 -q -F -b 4096", "ext4");
        if (!volumes[v]->mounted()) GTEST_SKIP() << volumes[v]->failure();
        folders[v] = volumes[v]->path() + L"/records";
        make_dirs(folders[v]);
        for (int i = 0; i < 3; ++i)
            write_bytes(folders[v] + L"/" + vandel::from_os_bytes(name_marker + std::to_string(i) + ".pdf"), "x");
        settle_volume(volumes[v]->path());
        sb.require_inside(folders[v]);
    }

    job_runner job;
    EXPECT_EQ(job.run({folders[0], folders[1]}, job_of(olvex::job_files)), olvex::state_done) << job.dump();
    for (int v = 0; v < 2; ++v) {
        SCOPED_TRACE(v == 0 ? "first" : "second");
        EXPECT_FALSE(path_exists(folders[v]));
        volumes[v]->release();
        const std::wstring image = sb.path(v == 0 ? L"first.img" : L"second.img");
        const std::vector<byte_range> journal = journal_ranges(image);
        EXPECT_FALSE(journal.empty());
        EXPECT_EQ(marker_bytes(image, name_marker, journal), 0u);
    }
}

}  // namespace
