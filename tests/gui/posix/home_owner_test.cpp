// Run as root with the HOME of another user kept (sudo -E): what Qt writes for zygui in that
// home (its file dialogs' state) and a log saved there are that user's. The home is a sandbox
// folder given to a made-up user.
#include "gui/shell/folder_browser.h"
#include "gui/shell/log_window.h"
#include "gui/shell/qt_text.h"
#include "tests/gui/gui_test.h"
#include "tests/support/env.h"
#include "tests/support/sandbox.h"
#include "vandel/os_text.h"

#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace oblivar::test;

constexpr uid_t home_user = 4242;
constexpr gid_t home_group = 4243;

// The entry's owner and group; -1 when it can't be read.
std::pair<long, long> owner_of(const std::wstring& path) {
    struct stat st {};
    if (lstat(vandel::to_os_bytes(path).c_str(), &st) != 0) return {-1, -1};
    return {static_cast<long>(st.st_uid), static_cast<long>(st.st_gid)};
}

const std::pair<long, long> user{home_user, home_group};

class HomeOwnerGui : public sandbox_test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root: only root makes what another user must be given";
        make_dirs(home_);
        ASSERT_EQ(chown(vandel::to_os_bytes(home_).c_str(), home_user, home_group), 0);
        // Qt read its user folder when the process began: told the home's one here.
        qt_config_ = QFileInfo(QSettings(QSettings::UserScope, QStringLiteral("probe")).fileName()).path();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, olvex::to_qstring(home_ + L"/.config"));
    }
    void TearDown() override {
        if (!qt_config_.isEmpty()) QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qt_config_);
    }

    std::wstring home_ = sb.path(L"home");
    scoped_env home_env_{"HOME", home_};
    QString qt_config_;
};

TEST_F(HomeOwnerGui, QtsDialogStateIsTheHomeOwners) {
    message_box_answer answer;
    answer.arm();
    olvex::system_browse_for_folder(nullptr);
    EXPECT_EQ(answer.seen, 1);
    const std::wstring state = home_ + L"/.config/QtProject.conf";
    ASSERT_TRUE(path_exists(state)) << "Qt keeps its file dialogs' state there";
    EXPECT_EQ(owner_of(home_ + L"/.config"), user);
    EXPECT_EQ(owner_of(state), user);
}

TEST_F(HomeOwnerGui, ASavedLogIsTheHomeOwners) {
    olvex::LogWindow win;
    win.append_line(L"JOB TYPE: Wipe Files");
    const std::wstring saved = home_ + L"/saved.log";
    ASSERT_TRUE(win.save_to(olvex::to_qstring(saved)));
    EXPECT_EQ(owner_of(saved), user);
    // Saved again: a new file takes the old one's place, and is the user's as well.
    ASSERT_TRUE(win.save_to(olvex::to_qstring(saved)));
    EXPECT_EQ(owner_of(saved), user);
}

}  // namespace
