// The dialogs the program keeps and runs again: every run gives the keyboard to the widget the
// first run gave it, also after a run that a click on one of its buttons ended (the click leaves
// the keyboard with that button).
#include "gui/shell/about_dialog.h"
#include "gui/shell/gui_resources.h"
#include "gui/shell/log_window.h"
#include "gui/shell/message_dialog.h"
#include "gui/shell/options_dialog.h"
#include "gui/shell/qinterlang.h"
#include "gui/shell/zyapp.h"
#include "gui/wipe/drive_dialog.h"
#include "gui/wipe/page_dialog.h"
#include "tests/gui/dialog_runs.h"
#include "tests/gui/gui_test.h"
#include "tests/support/fake_registry.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace oblivar::test;

// Each row's dialog is built once and run four times on the same object: ended by a click, by a
// click again, by Escape, then by a click once more. So any focus state one run leaves behind is
// carried into the next.
TEST(DialogFocus, EveryRunStartsWhereTheFirstDid) {
    olvex::init_gui_resources();
    // The shipped languages must load without a report before any dialog is built, so its texts
    // come from them.
    ASSERT_EQ(load_shipped_languages(), L"");
    QInterlang translator;
    QCoreApplication::installTranslator(&translator);
    ASSERT_TRUE(olvex::zyapp::instance().settings().open(olvex::settings_per_user));
    // The fake registry and its scope live until the test ends, so they stay installed for every
    // row.
    fake_registry registry;
    scoped_registry_backend scope{registry};
    struct row {
        const char* name;
        std::function<QDialog*()> make;
        // The button a click on which ends a run.
        std::function<QAbstractButton*(QDialog&)> closer;
    };
    // The lookup is by object name; findChild gives null when no such button exists, and the
    // assertion after the lookup stops the row then.
    auto named = [](const char* name) {
        return [name](QDialog& d) { return d.findChild<QAbstractButton*>(QString::fromLatin1(name)); };
    };
    const row rows[] = {
        {"drive picker", [] { return new olvex::DriveDialog(nullptr, QIcon()); }, named("cancel_btn")},
        {"options", [] { return new olvex::OptionsDialog(nullptr); }, named("cancel_btn")},
        {"about box", [] { return new olvex::AboutDialog(nullptr); },
         [](QDialog& d) { return d.findChild<QDialogButtonBox*>()->buttons().value(0); }},
        {"report", [] { return new olvex::MessageDialog(nullptr, QIcon()); }, named("close_btn")},
        {"log window", [] { return new olvex::LogWindow(); }, named("close_btn")},
        {"page file", [] { return new olvex::PageDialog(nullptr); }, named("close_btn")},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The unique_ptr owns the dialog for all four runs of the row and deletes it when the
        // row's iteration ends.
        std::unique_ptr<QDialog> dialog(r.make());
        QAbstractButton* closer = r.closer(*dialog);
        ASSERT_TRUE(closer);
        // closer is captured by reference and resolved once per row, so each click-ended run
        // clicks the same button.
        auto click = [&] { QTest::mouseClick(closer, Qt::LeftButton); };
        // Widgets are compared by focus_name, the nearest named ancestor that isn't a qt_ part,
        // rather than by pointer, and the first run sets the name every later run must match.
        const QString first = focus_name(run_modally(*dialog, click));
        ASSERT_FALSE(first.isEmpty()) << "nothing had the keyboard";
        EXPECT_EQ(focus_name(run_modally(*dialog, click)).toStdString(), first.toStdString());
        // Escape goes to whatever has the keyboard when end runs; run_modally rejects the dialog
        // if the key left it open.
        EXPECT_EQ(focus_name(run_modally(*dialog, [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }))
                      .toStdString(),
                  first.toStdString());
        // A click-ended run after the Escape run shows that the Escape run did not shift where the
        // next run starts.
        EXPECT_EQ(focus_name(run_modally(*dialog, click)).toStdString(), first.toStdString()) << "after Escape";
    }
    // The translator lives on the stack, so it is taken out of the application before the test
    // returns.
    QCoreApplication::removeTranslator(&translator);
}

}  // namespace
