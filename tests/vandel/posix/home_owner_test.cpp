// Run as root with the HOME of another user kept (sudo -E): what the library makes inside that
// home is that user's, and nothing else changes owner. The home is a sandbox folder given to a
// made-up user.
#include "vandel/file_store.h"
#include "vandel/file_stream.h"
#include "vandel/files.h"
#include "vandel/folder_handle.h"
#include "vandel/os_text.h"
#include "vandel/ownership.h"
#include "tests/support/posix/foreign_home.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace oblivar::test;

const std::pair<long, long> user = home_owner;
const std::pair<long, long> root{0, 0};

class HomeOwner : public sandbox_test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root: only root makes what another user must be given";
        ASSERT_TRUE(home.ready());
    }

    foreign_home home{sb};
    const std::wstring& home_ = home.path();
};

TEST_F(HomeOwner, TheSettingsStoreMakesItsFoldersAndFileForTheHomesOwner) {
    {
        vandel::file_store store;
        ASSERT_TRUE(store.open(vandel::store_user_write, L"Oblivar", L"zygui"));
        ASSERT_TRUE(store.set_string(L"Language", L"en"));
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(store.path(), home_ + L"/.config/Oblivar/zygui.cfg");
        // A second save replaces the file with a new one: still the user's.
        ASSERT_TRUE(store.set_string(L"Language", L"de"));
        ASSERT_TRUE(store.flush());
    }
    for (const std::wstring& made : list_tree(home_)) EXPECT_EQ(owner_of(home_ + L"/" + made), user) << made;
    EXPECT_EQ(list_tree(home_),
              (std::vector<std::wstring>{L".config/", L".config/Oblivar/", L".config/Oblivar/zygui.cfg"}));
    EXPECT_EQ(owner_of(home_), user);
}

TEST_F(HomeOwner, NewFoldersAndFilesAreTheHomeOwnersAndOnlyThere) {
    ASSERT_TRUE(vandel::create_directory(home_ + L"/logs"));
    ASSERT_TRUE(vandel::create_directory(home_ + L"/logs/./deeper"));
    ASSERT_TRUE(vandel::create_directory(sb.path(L"elsewhere")));
    write_bytes(home_ + L"/kept.txt", "root's own file, made before");
    for (const std::wstring& file :
         {home_ + L"/logs/job.log", home_ + L"/logs/deeper/job.log", sb.path(L"elsewhere/job.log")}) {
        vandel::file_stream f;
        ASSERT_TRUE(f.open(file, vandel::open_create_new, 0)) << vandel::to_os_bytes(file);
    }
    {
        // An existing file written again keeps its owner: only what is made new is given away.
        vandel::file_stream f;
        ASSERT_TRUE(f.open(home_ + L"/kept.txt", vandel::open_create, 0));
    }
    EXPECT_EQ(owner_of(home_ + L"/logs"), user);
    EXPECT_EQ(owner_of(home_ + L"/logs/deeper"), user);
    EXPECT_EQ(owner_of(home_ + L"/logs/job.log"), user);
    EXPECT_EQ(owner_of(home_ + L"/logs/deeper/job.log"), user);
    EXPECT_EQ(owner_of(home_ + L"/kept.txt"), root);
    EXPECT_EQ(owner_of(sb.path(L"elsewhere")), root);
    EXPECT_EQ(owner_of(sb.path(L"elsewhere/job.log")), root);

    // A home that is the program's own user's: nothing to hand over.
    ASSERT_EQ(chown(vandel::to_os_bytes(home_).c_str(), 0, 0), 0);
    ASSERT_TRUE(vandel::create_directory(home_ + L"/own"));
    EXPECT_EQ(owner_of(home_ + L"/own"), root);
}

// What Qt writes for the program (its dialogs' state) is handed over afterwards: the file and
// the folders it made on the way, but no entry of a third user and nothing outside the home.
TEST_F(HomeOwner, WhatOthersMadeForTheProgramIsHandedOver) {
    make_dirs(home_ + L"/.config/QtProject");
    write_bytes(home_ + L"/.config/QtProject/dialogs.conf", "[FileDialog]");
    make_dirs(home_ + L"/shared");
    ASSERT_EQ(chown(vandel::to_os_bytes(home_ + L"/shared").c_str(), 4343, 4343), 0);
    write_bytes(home_ + L"/shared/made.conf", "x");
    write_bytes(sb.path(L"outside.conf"), "x");

    EXPECT_TRUE(vandel::hand_to_home_owner(home_ + L"/.config/QtProject/dialogs.conf"));
    EXPECT_TRUE(vandel::hand_to_home_owner(home_ + L"/shared/made.conf"));
    EXPECT_TRUE(vandel::hand_to_home_owner(sb.path(L"outside.conf")));
    EXPECT_TRUE(vandel::hand_to_home_owner(home_ + L"/missing/file"));
    EXPECT_EQ(owner_of(home_ + L"/.config"), user);
    EXPECT_EQ(owner_of(home_ + L"/.config/QtProject"), user);
    EXPECT_EQ(owner_of(home_ + L"/.config/QtProject/dialogs.conf"), user);
    EXPECT_EQ(owner_of(home_ + L"/shared"), std::make_pair(4343L, 4343L));
    EXPECT_EQ(owner_of(home_ + L"/shared/made.conf"), user);
    EXPECT_EQ(owner_of(sb.path(L"outside.conf")), root);
    EXPECT_EQ(owner_of(home_), user);
}

// What the program made there, and handed over, it takes for its own; a third user's it does not.
TEST_F(HomeOwner, WhatItMadeForTheHomesOwnerIsItsOwn) {
    ASSERT_TRUE(vandel::create_directory(home_ + L"/made"));
    ASSERT_TRUE(vandel::file_stream(home_ + L"/made/file", vandel::open_create_new).is_open());
    make_dirs(home_ + L"/third");
    write_bytes(home_ + L"/third/file", "x");
    ASSERT_EQ(chown(vandel::to_os_bytes(home_ + L"/third").c_str(), 4343, 4343), 0);
    ASSERT_EQ(chown(vandel::to_os_bytes(home_ + L"/third/file").c_str(), 4343, 4343), 0);
    write_bytes(home_ + L"/roots", "root's own");
    const struct {
        const wchar_t* rel;
        bool own;
    } rows[] = {{L"made", true}, {L"made/file", true}, {L"third", false}, {L"third/file", false}, {L"roots", true}};
    for (const auto& r : rows) {
        const std::wstring path = home_ + L"/" + r.rel;
        vandel::file_stream file;
        vandel::folder_handle folder;
        const bool own = file.open(path, vandel::open_read) ? vandel::owned_by_process(file)
                                                             : folder.open(path) && vandel::owned_by_process(folder);
        EXPECT_EQ(own, r.own) << vandel::to_os_bytes(path);
    }
}

}  // namespace
