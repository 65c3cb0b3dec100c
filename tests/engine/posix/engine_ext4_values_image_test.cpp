// ext4's layouts that change what it charges a file or folder, on loop-mounted images scanned raw
// outside the journal after the job: a value in an inode of its own is told wherever it lies (an
// inline folder or file, 64 KiB clusters, a fragmented folder), and values that lie beside the
// others are overwritten there, gone from the medium, the job "OK" with no warning (64 KiB
// clusters, fragmented, preallocated and sparse files, a fragmented and an inline folder). A file
// is cut to nothing before its values go; a folder keeps its blocks.
#include "engine/engine.h"
#include "tests/engine/job_runner.h"
#include "tests/support/image_scan.h"
#include "tests/support/mount.h"
#include "tests/support/posix/ext4_shapes.h"
#include "tests/support/posix/volume_tools.h"
#include "tests/support/sandbox.h"
#include "vandel/os_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <vector>

namespace {

using namespace oblivar::test;

const std::string value_marker = "OBLIVAR-EXT4-VALUE-5e19c2-";
const std::string origin_marker = "OBLIVAR-ORIGIN-a40d7b";  // small: in the inode

struct volume_layout {
    const char* mkfs;
    uint64_t mib;
};
const volume_layout plain{"mkfs.ext4 -q -F -b 4096", 64};
const volume_layout ea_inode{"mkfs.ext4 -q -F -b 4096 -O ea_inode", 64};
const volume_layout inline_ea{"mkfs.ext4 -q -F -b 4096 -O inline_data,ea_inode", 64};
const volume_layout bigalloc{"mkfs.ext4 -q -F -b 4096 -O bigalloc -C 65536", 256};
const volume_layout bigalloc_ea{"mkfs.ext4 -q -F -b 4096 -O bigalloc,ea_inode -C 65536", 256};

struct row {
    const char* what;
    volume_layout volume;
    ext4_shape target;
    size_t values;  // of 1,500 bytes each, beside a small one: more than two don't fit one block
    size_t removed = 0;  // of those, once set
};

// A volume with the row's target in it, its values set and on the medium.
struct made_row {
    made_row(const sandbox& sb, const row& r)
        : image(sb.path(L"volume.img")), fs(sb, image, sb.path(L"mnt"), r.volume.mib, r.volume.mkfs, "ext4"),
          folder(r.target == ext4_shape::folder || r.target == ext4_shape::fragmented_folder),
          target(sb.path(folder ? L"mnt/Downloads" : L"mnt/download.bin")) {
        if (!fs.mounted()) return;
        make_ext4_shape(target, sb.path(L"mnt/other"), r.target);
        if (r.target == ext4_shape::fragmented_folder) {
            // Charged beyond its length: the leaf of its extents.
            struct stat st {};
            EXPECT_EQ(stat(vandel::to_os_bytes(target).c_str(), &st), 0);
            EXPECT_GT(static_cast<uint64_t>(st.st_blocks) * 512, static_cast<uint64_t>(st.st_size));
        }
        give_ext4_values(target, origin_marker, value_marker, r.values, r.removed);
        sync_volume(fs.path());
        sb.require_inside(target);
    }
    // The line of the job's log that tells of the target as it is wiped (its values told there).
    std::wstring line(const std::wstring& outcome) const {
        return (folder ? target + L"/" : std::wstring(L"download.bin")) + L" ... " + outcome;
    }
    // The line that tells of it once its values are on the medium.
    std::wstring settled_line() const { return (folder ? target + L"/" : target) + L" ... OK"; }
    // Unmounts it and returns the bytes of marker left on the medium outside the journal.
    uint64_t left_outside_journal(const std::string& marker) {
        fs.release();
        return marker_bytes_outside_journal(image, marker);
    }

    std::wstring image;
    scoped_image_fs fs;
    bool folder;
    std::wstring target;
};

TEST(ext4_values_image, a_value_in_an_inode_of_its_own_is_told_wherever_it_lies) {
    const row rows[] = {
        {"an inline folder", inline_ea, ext4_shape::folder, 3},
        {"an inline file", inline_ea, ext4_shape::inline_file, 3},
        {"a file on 64 KiB clusters", bigalloc_ea, ext4_shape::file, 3},
        {"a folder on 64 KiB clusters", bigalloc_ea, ext4_shape::folder, 3},
        {"a fragmented folder", ea_inode, ext4_shape::fragmented_folder, 3},
        // The third went apart; the first two and their block are gone since. The overwrite puts
        // it in a block again, and frees its inode unwritten.
        {"a value apart whose block is gone", ea_inode, ext4_shape::file, 3, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        sandbox sb;
        made_row made(sb, r);
        if (!made.fs.mounted()) GTEST_SKIP() << made.fs.failure();

        job_runner job;
        EXPECT_EQ(job.run({made.target}, job_of(olvex::job_files)), olvex::state_partly_done) << job.dump();
        EXPECT_TRUE(job.has_block({made.line(L"WARN"),
                                   L"Warning: Its extended attributes were overwritten, but their old values may "
                                   L"remain on the disk: ext4 keeps a value too large for the room beside the others "
                                   L"in an inode of its own, which it replaces with a new one, freeing the old one "
                                   L"unwritten."}))
            << job.dump();
        EXPECT_FALSE(path_exists(made.target));
        EXPECT_TRUE(job.status.unconfirmed);
    }
}

TEST(ext4_values_image, values_beside_the_others_are_gone_and_the_job_ok) {
    const row rows[] = {
        {"a file on 64 KiB clusters", bigalloc, ext4_shape::file, 1},
        {"a file on 64 KiB clusters that may keep values apart", bigalloc_ea, ext4_shape::file, 1},
        {"a fragmented file", plain, ext4_shape::fragmented_file, 1},
        {"a preallocated file", plain, ext4_shape::preallocated, 1},
        {"a sparse file", plain, ext4_shape::sparse, 1},
        {"a fragmented folder", plain, ext4_shape::fragmented_folder, 1},
        {"a fragmented folder where values may lie apart", ea_inode, ext4_shape::fragmented_folder, 2},
        {"an inline folder", inline_ea, ext4_shape::folder, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        sandbox sb;
        made_row made(sb, r);
        if (!made.fs.mounted()) GTEST_SKIP() << made.fs.failure();

        olvex::job_options options = job_of(olvex::job_files);
        options.scheme = 1;  // random: the values are overwritten with the last pass's bytes
        job_runner job;
        EXPECT_EQ(job.run({made.target}, options), olvex::state_done) << job.dump();
        EXPECT_TRUE(job.has(made.settled_line())) << job.dump();
        EXPECT_FALSE(job.mentions(L"WARN")) << job.dump();
        EXPECT_FALSE(path_exists(made.target));
        for (const std::string& marker : {value_marker, origin_marker})
            EXPECT_EQ(made.left_outside_journal(marker), 0u) << marker;
    }
}

}  // namespace
