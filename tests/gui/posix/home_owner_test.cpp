// Run as root with the HOME of another user kept (sudo -E): what Qt writes for zygui in that
// home (its file dialogs' state) and a log saved there are that user's. The home is a sandbox
// folder given to a made-up user.
#include "gui/shell/folder_browser.h"
#include "gui/shell/log_window.h"
#include "gui/shell/qt_text.h"
#include "tests/gui/gui_test.h"
#include "tests/support/posix/foreign_home.h"
#include "tests/support/sandbox.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace oblivar::test;

const std::pair<long, long> user = home_owner;

class HomeOwnerGui : public sandbox_test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root: only root makes what another user must be given";
        ASSERT_TRUE(home.ready());
        // Qt read its user folder when the process began: told the home's one here.
        qt_config_ = QFileInfo(QSettings(QSettings::UserScope, QStringLiteral("probe")).fileName()).path();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, olvex::to_qstring(home_ + L"/.config"));
    }
    void TearDown() override {
        if (!qt_config_.isEmpty()) QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qt_config_);
    }

    foreign_home home{sb};
    const std::wstring& home_ = home.path();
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

// In the log window's Save As dialog, "Create New Folder" twice, the first folder renamed there,
// then Cancel: both folders the dialog made are the home owner's; one that was there stays
// root's.
TEST_F(HomeOwnerGui, FoldersMadeInTheSaveDialogAreTheHomeOwners) {
    make_dirs(home_ + L"/made-before");
    ASSERT_EQ(owner_of(home_ + L"/made-before"), std::make_pair(0L, 0L));
    olvex::LogWindow win;
    bool cancelled = false;
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = nullptr;
        if (!wait_until([&] { return (dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())); }))
            return;
        auto* make = dialog->findChild<QToolButton*>(QStringLiteral("newFolderButton"));
        if (make) {
            make->click();
            // The new folder's name is open for editing, as a user sees it.
            QLineEdit* name = nullptr;
            wait_until([&] {
                for (QLineEdit* e : dialog->findChildren<QLineEdit*>())
                    if (e->objectName() != QStringLiteral("fileNameEdit") && e->isVisible()) name = e;
                return name != nullptr;
            });
            if (name) {
                name->setText(QStringLiteral("logs"));
                QTest::keyClick(name, Qt::Key_Return);
            }
            wait_until([&] { return path_exists(home_ + L"/logs"); });
            make->click();
        }
        dialog->reject();
        cancelled = true;
    });
    win.findChild<QPushButton*>(QStringLiteral("save_btn"))->click();
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(owner_of(home_ + L"/logs"), user);
    EXPECT_EQ(owner_of(home_ + L"/New Folder"), user);
    EXPECT_EQ(owner_of(home_ + L"/made-before"), std::make_pair(0L, 0L));
    EXPECT_EQ(owner_of(home_ + L"/.config/QtProject.conf"), user);
}

}  // namespace
