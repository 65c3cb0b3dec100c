// A name the picker lists is the name wiped, also where Windows would read it as another:
// "report." is listed beside "report" (made through "\\?\"), and picking it wipes it alone; a
// name such as "draft." can be picked where nothing else answers to it.
#include "gui/shell/gui_resources.h"
#include "gui/shell/qt_text.h"
#include "gui/wipe/path_dialog.h"
#include "gui/wipe/wiper_widget.h"
#include "tests/gui/gui_test.h"
#include "tests/support/sandbox.h"
#include "vandel/win32/windows.h"

#include <QAbstractItemView>
#include <QFileSystemModel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace oblivar::test;

TEST(PickedNames, OnlyThePickedNameGoesBesideTheOneWindowsWouldReadForIt) {
    sandbox sb;
    olvex::init_gui_resources();
    table_scope scope;
    ASSERT_EQ(load_shipped_languages(), L"");
    const std::wstring exact = L"\\\\?\\" + sb.path(L"docs");
    ASSERT_TRUE(CreateDirectoryW(exact.c_str(), nullptr));
    write_bytes(exact + L"\\report", "never picked");
    write_bytes(exact + L"\\report.", "picked");
    write_bytes(exact + L"\\notes.txt", "never picked");
    write_bytes(exact + L"\\notes.txt.", "picked");
    write_bytes(exact + L"\\draft.", "picked");
    sb.require_inside(sb.path(L"docs"));

    olvex::WiperWidget w;
    olvex::PathDialog* picker = w.path_dialog();
    ASSERT_NE(picker, nullptr);
    const QString folder = QDir::fromNativeSeparators(olvex::to_qstring(sb.path(L"docs")));
    std::string failed = "the picker did not show";
    QTimer::singleShot(0, picker, [&] {
        auto pick = [&]() -> std::string {
            if (!wait_until([&] { return picker->view() != nullptr; }) || !picker->navigate(folder))
                return "the folder can't be shown";
            QFileSystemModel* model = picker->model();
            const QModelIndex shown = picker->view()->rootIndex();
            if (!wait_until([&] { return model->rowCount(shown) == 5; }))
                return "listed " + std::to_string(model->rowCount(shown)) + " entries";
            // As a user clicks them: by their rows (a lookup by path reads names as Windows does).
            const QStringList names{QStringLiteral("report."), QStringLiteral("notes.txt."), QStringLiteral("draft.")};
            int selected = 0;
            for (int row = 0; row < model->rowCount(shown); ++row) {
                const QModelIndex index = model->index(row, 0, shown);
                if (!names.contains(model->fileName(index))) continue;
                picker->view()->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
                ++selected;
            }
            if (selected != 3) return "listed " + std::to_string(selected) + " of the names";
            return picker->findChild<QPushButton*>(QStringLiteral("ok_btn"))->isEnabled() ? "" : "OK is off";
        };
        failed = pick();
        if (failed.empty())
            picker->findChild<QPushButton*>(QStringLiteral("ok_btn"))->click();
        else
            picker->reject();
    });
    ASSERT_EQ(w.new_job(olvex::job_files), 0) << failed;
    // The window names the folder as a user writes it.
    EXPECT_EQ(w.job_engine().job_title(false), sb.path(L"docs") + L"\\");
    w.findChild<QPushButton*>(QStringLiteral("wipe_btn"))->click();
    ASSERT_TRUE(wait_until([&] { return w.view().ended(); }, 20000));
    EXPECT_EQ(w.view().state, olvex::state_done);
    EXPECT_EQ(list_tree(sb.path(L"docs")), (std::vector<std::wstring>{L"notes.txt", L"report"}));
    EXPECT_EQ(read_bytes(exact + L"\\report"), "never picked");
    EXPECT_EQ(read_bytes(exact + L"\\notes.txt"), "never picked");
}

}  // namespace
