// A name the picker lists is the name wiped, also where Windows would read it as another:
// "report." is listed beside "report" (made through "\\?\"), and picking it wipes it alone; a
// name such as "draft." can be picked where nothing else answers to it. Each such row shows its
// own size, time and kind; a folder of such a name is picked whole, and the address bar reaches it.
#include "engine/engine.h"
#include "gui/shell/gui_resources.h"
#include "gui/shell/qt_text.h"
#include "gui/wipe/path_dialog.h"
#include "gui/wipe/wiper_widget.h"
#include "tests/gui/gui_test.h"
#include "tests/support/sandbox.h"
#include "vandel/version.h"
#include "vandel/win32/windows.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <map>

#include <gtest/gtest.h>

namespace {

using namespace oblivar::test;

// In English, with a folder of the sandbox made through "\\?\" to hold such names.
class PickedNames : public ::testing::Test {
protected:
    void SetUp() override {
        olvex::init_gui_resources();
        ASSERT_EQ(load_shipped_languages(), L"");
    }
    // Makes the folder rel of the sandbox; returns its path in "\\?\" form.
    std::wstring exact_folder(const std::wstring& rel) {
        const std::wstring exact = L"\\\\?\\" + sb.path(rel);
        EXPECT_TRUE(CreateDirectoryW(exact.c_str(), nullptr));
        return exact;
    }

    sandbox sb;
    table_scope scope;
};

TEST_F(PickedNames, OnlyThePickedNameGoesBesideTheOneWindowsWouldReadForIt) {
    const std::wstring exact = exact_folder(L"docs");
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

// The rows of names Windows trims, beside what it reads them as: each its own size, time, type and
// picture, as its exact name reads.
TEST_F(PickedNames, EachRowShowsItsOwnDetails) {
    const std::wstring exact = exact_folder(L"g");
    write_bytes(exact + L"\\report", std::string(90000, 'r'));
    write_bytes(exact + L"\\report.", std::string(5000, 'd'));
    write_bytes(exact + L"\\memo.", "a few words of plain text\n");
    ASSERT_TRUE(CreateDirectoryW((exact + L"\\solo.").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((exact + L"\\plain").c_str(), nullptr));
    const int64_t jan_2020 = 1577836800, jun_2021 = 1622548800, mar_2023 = 1677628800, jul_2019 = 1561939200;
    set_write_time(exact + L"\\report.", jan_2020);
    set_write_time(exact + L"\\memo.", jun_2021);
    set_write_time(exact + L"\\report", mar_2023);
    set_write_time(exact + L"\\solo.", jul_2019);
    sb.require_inside(sb.path(L"g"));

    olvex::PathDialog dlg(nullptr);
    dlg.set_filter_options(0x1EF);  // as the job window's picker lists
    dlg.set_mode(olvex::choose_files | olvex::choose_folders | olvex::choose_several);
    dlg.show();
    ASSERT_TRUE(dlg.navigate(QDir::fromNativeSeparators(olvex::to_qstring(sb.path(L"g")))));
    QFileSystemModel* model = dlg.model();
    const QModelIndex shown = dlg.view()->rootIndex();
    ASSERT_TRUE(wait_until([&] { return model->rowCount(shown) == 5; })) << model->rowCount(shown);
    // By the rows' own names: a look-up by path reads names as Windows does.
    std::map<QString, QModelIndex> rows;
    for (int row = 0; row < model->rowCount(shown); ++row) rows[model->fileName(model->index(row, 0, shown))] = model->index(row, 0, shown);
    ASSERT_EQ(rows.size(), 5u);
    auto text = [&](const QString& name, int column) {
        return model->data(rows[name].siblingAtColumn(column)).toString();
    };
    auto size = [](uint64_t bytes) { return olvex::to_qstring(vandel::format_bytes<std::wstring>(bytes)); };
    auto time = [](int64_t seconds) {
        return QLocale::system().toString(QDateTime::fromSecsSinceEpoch(seconds), QLocale::ShortFormat);
    };
    const QString report = QStringLiteral("report"), report_dot = QStringLiteral("report."),
                  memo = QStringLiteral("memo."), solo = QStringLiteral("solo."), plain = QStringLiteral("plain");
    const struct {
        QString name, size, time;
    } want[] = {
        {report, size(90000), time(mar_2023)},
        {report_dot, size(5000), time(jan_2020)},
        {memo, size(26), time(jun_2021)},
        {solo, QString(), time(jul_2019)},
    };
    for (const auto& w : want) {
        SCOPED_TRACE(w.name.toStdString());
        EXPECT_EQ(text(w.name, 1), w.size);
        EXPECT_EQ(text(w.name, 3), w.time);
    }
    // A folder's type and picture, whatever its name; a file's type is told.
    EXPECT_EQ(text(solo, 2), text(plain, 2));
    EXPECT_FALSE(text(memo, 2).isEmpty());
    EXPECT_NE(text(memo, 2), QStringLiteral("Unknown"));
    EXPECT_NE(text(memo, 2), text(plain, 2));
    const QIcon folder_icon = model->iconProvider()->icon(QFileIconProvider::Folder);
    EXPECT_EQ(model->data(rows[solo], Qt::DecorationRole).value<QIcon>().cacheKey(), folder_icon.cacheKey());
    EXPECT_NE(model->data(rows[memo], Qt::DecorationRole).value<QIcon>().cacheKey(), folder_icon.cacheKey());

    // Opened, such a folder says why it isn't, and stays chosen.
    auto* note = dlg.findChild<QLabel*>(QStringLiteral("note_lab"));
    auto* ok = dlg.findChild<QPushButton*>(QStringLiteral("ok_btn"));
    dlg.view()->selectionModel()->select(rows[solo], QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_FALSE(note->isVisible());
    QMetaObject::invokeMethod(&dlg, "view_activate", Q_ARG(QModelIndex, rows[solo]));
    EXPECT_EQ(dlg.current_folder(), QDir::fromNativeSeparators(olvex::to_qstring(sb.path(L"g"))));
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().contains(QStringLiteral("\"solo.\""))) << note->text().toStdString();
    EXPECT_TRUE(ok->isEnabled());
    dlg.view()->selectionModel()->select(rows[report], QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_FALSE(note->isVisible());
    dlg.close();
}

// The address bar goes where the listing shows: "\\?\" before a path names its entries as
// written; a path that names two entries gets the words the console gives, and the bar shows the
// folder listed again.
TEST_F(PickedNames, TheAddressBarTakesWhatTheListingShows) {
    const std::wstring exact = exact_folder(L"g");
    for (const wchar_t* name : {L"\\dir", L"\\dir.", L"\\lone.", L"\\dir.\\inside"})
        ASSERT_TRUE(CreateDirectoryW((exact + name).c_str(), nullptr));
    olvex::PathDialog dlg(nullptr);
    dlg.set_filter_options(0x1EF);
    dlg.set_mode(olvex::choose_files | olvex::choose_folders);
    dlg.show();
    const QString g = QDir::fromNativeSeparators(olvex::to_qstring(sb.path(L"g")));
    ASSERT_TRUE(dlg.navigate(QDir::fromNativeSeparators(olvex::to_qstring(sb.root()))));
    auto* box = dlg.findChild<QComboBox*>(QStringLiteral("recent_cmb"));
    auto* note = dlg.findChild<QLabel*>(QStringLiteral("note_lab"));
    // Typed where the keyboard is in the box, as a user types (Return there never presses OK).
    auto type = [&](const std::wstring& text) {
        QApplication::setActiveWindow(&dlg);
        box->lineEdit()->setFocus();
        box->lineEdit()->setText(olvex::to_qstring(text));
        QTest::keyClick(box, Qt::Key_Return);
    };
    auto selected = [&] {
        const QModelIndexList rows = dlg.view()->selectionModel()->selectedRows();
        return rows.size() == 1 ? dlg.model()->fileName(rows.first()) : QString();
    };
    const struct {
        std::wstring typed;
        QString folder, selected;
    } rows[] = {
        {L"\\\\?\\" + sb.path(L"g\\dir"), g + QStringLiteral("/dir"), QString()},
        {L"\\\\?\\" + sb.path(L"g\\dir."), g, QStringLiteral("dir.")},
        {L"\\\\?\\" + sb.path(L"g\\dir.\\inside"), g, QStringLiteral("dir.")},
        // Only the name as written exists: that one.
        {sb.path(L"g\\lone."), g, QStringLiteral("lone.")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(olvex::to_qstring(r.typed).toStdString());
        ASSERT_TRUE(dlg.navigate(QDir::fromNativeSeparators(olvex::to_qstring(sb.root()))));
        type(r.typed);
        EXPECT_EQ(dlg.current_folder(), r.folder);
        if (!r.selected.isEmpty()) {
            EXPECT_TRUE(wait_until([&] { return selected() == r.selected; })) << selected().toStdString();
            EXPECT_TRUE(note->isVisible());
        }
        EXPECT_EQ(box->currentText(), QDir::toNativeSeparators(r.folder));
    }

    message_box_answer answer;
    answer.arm();
    type(sb.path(L"g\\dir."));
    EXPECT_EQ(answer.seen, 1);
    EXPECT_EQ(answer.text, olvex::to_qstring(olvex::two_entries_text(exact + L"\\dir.")));
    EXPECT_TRUE(answer.text.startsWith(QStringLiteral("Two entries answer to this name: \"dir.\" as it is written")))
        << answer.text.toStdString();
    EXPECT_EQ(dlg.current_folder(), g) << "stays where it was";
    EXPECT_EQ(box->currentText(), QDir::toNativeSeparators(g));
    dlg.close();
}

}  // namespace
