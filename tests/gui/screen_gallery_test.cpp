// The screen gallery: every window built so far rendered to PNG files in <build>/screens, in
// English, so that anyone can look at what a user sees. Each later window adds its pictures here.
#include "gui/shell/about_dialog.h"
#include "gui/shell/commerce_widget.h"
#include "gui/shell/gui_resources.h"
#include "gui/shell/log_window.h"
#include "gui/shell/main_layout.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_dialog.h"
#include "gui/shell/options_dialog.h"
#include "gui/shell/qinterlang.h"
#include "gui/shell/qt_text.h"
#include "gui/shell/system_font.h"
#include "gui/shell/theme.h"
#include "gui/shell/web_pages.h"
#include "gui/shell/zyapp.h"
#include "gui/wipe/animator.h"
#include "gui/wipe/page_dialog.h"
#include "gui/wipe/drive_dialog.h"
#include "gui/wipe/path_dialog.h"
#include "gui/wipe/shutdown_manager.h"
#include "gui/wipe/wiper_widget.h"
#include "services/interlang.h"
#include "services/session.h"
#include "tests/e2e/support/program.h"
#include "tests/gui/gui_test.h"
#include "tests/services/session_recorder.h"
#include "tests/support/child.h"
#include "tests/support/env.h"
#include "tests/support/fake_registry.h"
#include "tests/support/image_targets.h"
#include "tests/support/mount.h"
#include "tests/support/sandbox.h"
#include "tests/support/wine.h"
#include "vandel/files.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QTabWidget>
#include <QTimer>
#include <QTimerEvent>
#include <QToolBar>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace oblivar::test;

// Renders windows to PNG files under the build's screens folder for people to look at. Each test
// restores any program setting it changes, and SetUp installs the language translator and the
// program's start font so every picture shows the texts and font a user gets.
class ScreenGallery : public ::testing::Test {
protected:
    void SetUp() override {
        // The loader's answer has to be empty for the test to go on; any text it returns fails the
        // test and is printed with the failure.
        ASSERT_EQ(load_shipped_languages(), L"");
        QCoreApplication::installTranslator(&translator_);
        // own_folder() is joined with a relative "../screens/", so the pictures land in a folder
        // beside the test program's own folder, whatever the working directory is.
        folder_ = olvex::to_qstring(own_folder()) + QStringLiteral("../screens/");
        // mkpath makes any missing parent folders too, and also returns true when the folder is
        // already there from an earlier run.
        ASSERT_TRUE(QDir().mkpath(folder_));
        // The font the program's start gives its texts.
        font_ = QApplication::font();
        olvex::apply_system_ui_font();
    }
    void TearDown() override {
        // Undoes SetUp in reverse order: the font first, then the translator.
        QApplication::setFont(font_);
        QCoreApplication::removeTranslator(&translator_);
    }

    // Shows the window as a user would get it and writes what it shows (then hides it, unless
    // the caller goes on with it).
    void save(QWidget& window, const QString& name, bool hide = true) {
        // show() is needed first: grab() of a hidden widget that was never laid out would picture
        // it at its unpolished size.
        window.show();
        // Runs the pending layout and polish events the show queued, so the grab sees the finished
        // window.
        QApplication::processEvents();
        const QPixmap shot = window.grab();
        // A fatal assertion in a helper returns only from save(), not from the test; the test's
        // later pictures are still made.
        ASSERT_FALSE(shot.isNull()) << name.toStdString();
        EXPECT_TRUE(shot.save(folder_ + name + QStringLiteral(".png"))) << name.toStdString();
        // Callers pass false when they go on using the window, such as a modal box they close
        // themselves or a picker they navigate further.
        if (hide) window.hide();
    }

    QString folder_;
    QFont font_;
    QInterlang translator_;
    table_scope scope_;
};

TEST_F(ScreenGallery, MessageDialog) {
    // The dialog is given no parent so it is a top-level window of its own, which grab() renders
    // whole.
    olvex::MessageDialog report(nullptr, QIcon(":/main/menu_tools.png"));
    report.setWindowTitle(olvex::to_qstring(olvex::tr(L"OPTIONS_VALIDATE_BTN")));
    report.set_help_url(QStringLiteral("https://example.org/user_guide/create_language.html"));
    report.set_message(QStringLiteral(
        "LANGUAGES: en\nCheck Language Translations...\n\nALL OK\n\n\nINFORMATION. This feature checks the "
        "language files for missing or obsolete translations, and is designed to help you update and create new "
        "language translations yourself."));
    save(report, QStringLiteral("message_dialog"));

    QString problems = QStringLiteral(
        "LANGUAGES: en, de\nCheck Language Translations...\n\nProblems Detected\nThere are missing translations in "
        "one or more languages, or one or more language files contains language translation keys that are no "
        "longer used.\n\nNEW TRANSLATION KEYS\nThese need to be added to languages indicated...\n\n");
    // Twelve repeated key blocks make the report longer than the dialog, so the long picture shows
    // how it scrolls; %1 numbers each key, giving MAIN_TBAR_CLEAN_0 to MAIN_TBAR_CLEAN_11.
    for (int i = 0; i < 12; ++i)
        problems += QStringLiteral("# Wipe Free Space\nKEY: MAIN_TBAR_CLEAN_%1\nTEXT: <translation needed for languages: de>\n\n").arg(i);
    olvex::MessageDialog long_report(nullptr, QIcon(":/main/menu_tools.png"));
    long_report.setWindowTitle(QStringLiteral("Check Translations"));
    long_report.set_message(problems);
    save(long_report, QStringLiteral("message_dialog_long_report"));
}

TEST_F(ScreenGallery, StartupMessages) {
    // A message box built directly and shown by save() without exec(), so it is grabbed without a
    // modal loop blocking the test.
    QMessageBox language(QMessageBox::Warning, QStringLiteral("Oblivar"),
                         QStringLiteral("Language File Error\nThere is a syntax error at line 12 in the following "
                                        "file.\n/opt/oblivar/zy-langs/deutsch.lang.txt"),
                         QMessageBox::Ok);
    save(language, QStringLiteral("startup_language_error"));
    // A start that asks for the page-file dialog where there is no page file.
    QMessageBox missing(QMessageBox::Warning, QStringLiteral("Oblivar"), olvex::to_qstring(olvex::tr(L"PAGE_NOT_HERE_MSG")),
                        QMessageBox::Ok);
    save(missing, QStringLiteral("startup_window_missing"));
}

// Help asked for on a desktop that has no browser: the box names the page's file.
TEST_F(ScreenGallery, HelpPageNotOpened) {
    // set_url_opener hands back the opener it replaces; this one reports failure for every page,
    // which is what makes open_web_page fall back to its box, and the old opener is put back once
    // that returns.
    const olvex::url_opener previous = olvex::set_url_opener([](const QUrl&) { return false; });
    bool saved = false;
    // Queued with no delay, this lambda runs inside the modal loop of the box open_web_page shows,
    // since that call blocks the test until the box closes.
    QTimer::singleShot(0, [&] {
        QWidget* box = nullptr;
        // If no modal box ever turns up, the lambda gives up, saved stays false and the
        // expectation below fails.
        if (!wait_until([&] { return (box = QApplication::activeModalWidget()) != nullptr; })) return;
        save(*box, QStringLiteral("help_page_not_opened"), false);
        saved = true;
        // Closing the box ends its modal loop and lets open_web_page return.
        box->close();
    });
    olvex::open_web_page(olvex::web_page::user_guide);
    olvex::set_url_opener(previous);
    EXPECT_TRUE(saved);
}

// The job window's pictures and colours on each theme: the still pictures, the first frames and
// the banner on the theme's background, beside its text colours.
TEST_F(ScreenGallery, PicturesOnEveryTheme) {
    // The system's window and text colours are handed over first because the default theme takes
    // its colours from them.
    olvex::set_system_colors(QApplication::palette().color(QPalette::Window).name().toStdString(),
                             QApplication::palette().color(QPalette::WindowText).name().toStdString());
    const char* const pictures[] = {":/main/state_check.png", ":/main/state_error.png", ":/main/state_pause.png",
                                    ":/main/state_warning.png", ":/main/device_idx0.png", ":/main/volume_idx3.png",
                                    ":/main/files_idx3.png", ":/main/clean_idx9.png", ":/main/trash_idx5.png"};
    // Each of the eleven picture slots is 76 wide: the state picture, nine pictures and the
    // banner; starting at x = 10 the texts begin at 10 + 11 * 76 = 846, leaving 218 of the 1064
    // for them.
    const int row = 84, width = 14 * 76;
    // One 84-high row per theme; the pixmap is not filled first because each row's fillRect below
    // covers its full width and height.
    QPixmap sheet(width, row * olvex::theme_count);
    QPainter p(&sheet);
    for (int theme = 0; theme < olvex::theme_count; ++theme) {
        // Looks up one of the theme's style items by index and turns it into a QString for QColor
        // and QPixmap.
        auto item = [&](int i) { return QString::fromStdString(olvex::theme_style_sheet(theme, i)); };
        const int y = theme * row;
        p.fillRect(0, y, width, row, QColor(item(olvex::theme_background)));
        int x = 10;
        QPixmap state(item(olvex::theme_state_image));
        p.drawPixmap(x, y + 10, state);
        // Drawn at the same x as the state picture, so the shield sits over it instead of taking a
        // slot.
        p.drawPixmap(x, y + 10, QPixmap(":/main/shield_left.png"));
        x += 76;
        for (const char* path : pictures) {
            p.drawPixmap(x, y + 10, QPixmap(path));
            x += 76;
        }
        p.drawPixmap(x, y + 10, QPixmap(item(olvex::theme_banner_image)));
        x += 76;
        p.setPen(QColor(item(olvex::theme_strong_text)));
        p.drawText(x, y + 30, QStringLiteral("Wipe complete"));
        p.setPen(QColor(item(olvex::theme_text)));
        p.drawText(x, y + 50, QStringLiteral("Total Size: 1.5 GB"));
        p.setPen(QColor(item(olvex::theme_link)));
        p.drawText(x, y + 70, QStringLiteral("oblivar.example"));
    }
    // The painter must finish before the pixmap is saved, or the file could miss what it drew
    // last.
    p.end();
    EXPECT_TRUE(sheet.save(folder_ + QStringLiteral("pictures_on_themes.png")));
}

}  // namespace

// The file and folder picker on a small tree, in both views, with a file and a folder chosen.
TEST_F(ScreenGallery, PathPicker) {
    // The sandbox's folders hold a tree of four folder paths and five files, all under the sandbox
    // so nothing outside is touched.
    sandbox sb;
    for (const wchar_t* folder : {L"Documents/Letters", L"Documents/Taxes 2023", L"Photos/Holiday", L"Downloads"})
        make_dirs(sb.path(folder));
    for (const wchar_t* file : {L"Documents/passport scan.png", L"Documents/bank statement.pdf", L"Documents/notes.txt",
                                L"Documents/tax-return-2023.pdf", L"Documents/letters.markdown"})
        write_bytes(sb.path(file), std::string(1500, 'x'));
    olvex::PathDialog picker(nullptr);
    // Both values are passed as they are; the pictures show whatever filters and mode they select.
    picker.set_filter_options(0x1EF);
    picker.set_mode(0x13);
    picker.show();
    const QString folder = QDir::fromNativeSeparators(olvex::to_qstring(sb.path(L"Documents")));
    ASSERT_TRUE(picker.navigate(folder));
    // The listing fills in after navigate returns, so the test waits for Documents' seven rows:
    // the two folders Letters and Taxes 2023 and the five files.
    ASSERT_TRUE(wait_until([&] { return picker.model()->rowCount(picker.view()->rootIndex()) == 7; }));
    // One file and one folder are selected together, each as a whole row, so the picture shows
    // both kinds chosen.
    for (const QString& name : {QStringLiteral("notes.txt"), QStringLiteral("Taxes 2023")})
        picker.view()->selectionModel()->select(picker.model()->index(folder + QLatin1Char('/') + name),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    picker.setWindowTitle(olvex::to_qstring(olvex::tr(L"FSEL_FILES_TITLE")));
    // The picker is kept shown because the steps below type into it and switch its view.
    save(picker, QStringLiteral("path_picker_details"), false);

    // Typing into the address box lists the visited folders that start with it, below the box;
    // the box keeps what was typed.
    ASSERT_TRUE(picker.navigate(folder + QStringLiteral("/Taxes 2023")));
    // Visiting Taxes 2023 and then Letters and coming back to Documents fills the address box's
    // history, which the lists below are drawn from.
    ASSERT_TRUE(picker.navigate(folder + QStringLiteral("/Letters")));
    ASSERT_TRUE(picker.navigate(folder));
    // The picker must be the active window for focus and the popup lists to appear while no user
    // is at the keyboard.
    QApplication::setActiveWindow(&picker);
    // The picker with the list that is open over it.
    auto save_with_list = [&](const QString& name) {
        // Only a popup that is actually open is drawn; without one the helper fails and draws
        // nothing for that name.
        QWidget* list = QApplication::activePopupWidget();
        ASSERT_NE(list, nullptr) << name.toStdString();
        QApplication::processEvents();
        // The union covers both windows even where the list hangs below the picker; white fills
        // whatever neither covers.
        const QRect frame = picker.frameGeometry().united(list->geometry());
        QPixmap both(frame.size());
        both.fill(Qt::white);
        {
            QPainter p(&both);
            // grab() renders the client area, which geometry() places inside the frame, so each
            // picture is offset by its own position minus the union's corner.
            p.drawPixmap(picker.geometry().topLeft() - frame.topLeft(), picker.grab());
            p.drawPixmap(list->geometry().topLeft() - frame.topLeft(), list->grab());
        }
        EXPECT_TRUE(both.save(folder_ + name + QStringLiteral(".png")));
        // Hiding the list after each picture lets the next step open a fresh one.
        list->hide();
    };
    // Both lookups assume the picker holds an editable combo box with this object name.
    auto* box = picker.findChild<QComboBox*>(QStringLiteral("recent_cmb"));
    QLineEdit* edit = box->lineEdit();
    // What the box shows is selected as it gets the keyboard: what is typed replaces it.
    picker.view()->setFocus();
    // Moving focus to the view first means the edit gets a fresh focus-in; with the tab reason,
    // QLineEdit then selects all of its text.
    edit->setFocus(Qt::TabFocusReason);
    save(picker, QStringLiteral("path_picker_address_selected"), false);
    // keyClicks sends one key press per character, so the typed path goes through the same
    // handlers as a user's typing, with native separators as a user of the platform would type
    // them.
    QTest::keyClicks(edit, QDir::toNativeSeparators(folder + QStringLiteral("/Taxes")));
    // A completion list that opened while typing is hidden so this picture shows only the box and
    // its text.
    if (QWidget* list = QApplication::activePopupWidget()) list->hide();
    save(picker, QStringLiteral("path_picker_address_typed"), false);
    QApplication::setActiveWindow(&picker);
    picker.view()->setFocus();
    edit->setFocus(Qt::TabFocusReason);
    // Typing the folder with a trailing separator lists the visited folders under it; the focus
    // steps above make this text replace the earlier text rather than extend it.
    QTest::keyClicks(edit, QDir::toNativeSeparators(folder + QStringLiteral("/")));
    save_with_list(QStringLiteral("path_picker_address_list"));
    // The box's own list of the visited folders.
    box->showPopup();
    save_with_list(QStringLiteral("path_picker_visited_list"));

    picker.findChild<QAction*>(QStringLiteral("show_icons_action"))->trigger();
    // Switching the view lists the folder again, so the test waits for the same seven rows before
    // grabbing.
    ASSERT_TRUE(wait_until([&] { return picker.model()->rowCount(picker.view()->rootIndex()) == 7; }));
    save(picker, QStringLiteral("path_picker_icons"));
}

// Names Windows reads as others ("report." as "report"; made through "\\?\" on Windows, plain
// names elsewhere): each row shows its own size, time and kind, and a folder of such a name, opened,
// says below the listing why it isn't (Windows), staying chosen.
TEST_F(ScreenGallery, PathPickerNamesWindowsTrims) {
    sandbox sb;
    // Only on Windows does the name get the "\\?\" prefix; elsewhere the prefix is empty and the
    // paths are plain.
    const std::wstring prefix = native_separator() == L'\\' ? L"\\\\?\\" : L"";
    const std::wstring sep(1, native_separator());
    const std::wstring folder = prefix + sb.path(L"Shared");
    ASSERT_TRUE(vandel::create_directory(folder));
    // report (90000 bytes) and report. (5000 bytes) differ in size, so the picture shows whether
    // each row reads its own entry.
    write_bytes(folder + sep + L"report", std::string(90000, 'r'));
    write_bytes(folder + sep + L"report.", std::string(5000, 'd'));
    write_bytes(folder + sep + L"memo.", "a few words of plain text\n");
    ASSERT_TRUE(vandel::create_directory(folder + sep + L"solo."));
    ASSERT_TRUE(vandel::create_directory(folder + sep + L"Letters"));
    // Each of the three files gets its own write time, so the time column also tells the rows
    // apart.
    set_write_time(folder + sep + L"report.", 1577836800);
    set_write_time(folder + sep + L"memo.", 1622548800);
    set_write_time(folder + sep + L"report", 1677628800);
    olvex::PathDialog picker(nullptr);
    picker.set_filter_options(0x1EF);
    picker.set_mode(0x13);
    picker.setWindowTitle(olvex::to_qstring(olvex::tr(L"FSEL_FILES_TITLE")));
    picker.show();
    const QString shown = QDir::fromNativeSeparators(olvex::to_qstring(sb.path(L"Shared")));
    ASSERT_TRUE(picker.navigate(shown));
    // Five entries were made: three files and the folders solo. and Letters.
    ASSERT_TRUE(wait_until([&] { return picker.model()->rowCount(picker.view()->rootIndex()) == 5; }));
    QModelIndex solo;
    // The row order depends on the view's sorting, so solo. is found by its name instead of a
    // fixed row.
    for (int row = 0; row < 5; ++row) {
        const QModelIndex index = picker.model()->index(row, 0, picker.view()->rootIndex());
        if (picker.model()->fileName(index) == QStringLiteral("solo.")) solo = index;
    }
    // Without the solo. row the rest of the test has nothing to select or open.
    ASSERT_TRUE(solo.isValid());
    picker.view()->selectionModel()->select(solo, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    save(picker, QStringLiteral("path_picker_names_windows_trims"), false);
    // view_activate is called by name through the meta-object system, as activating the row would;
    // that works only while it stays a slot or invokable method.
    QMetaObject::invokeMethod(&picker, "view_activate", Q_ARG(QModelIndex, solo));
    // A second picture is made only when the picker stayed in Shared after the activation; where
    // the folder opens, no such picture is written.
    if (picker.current_folder() == shown) save(picker, QStringLiteral("path_picker_folder_not_opened"));
}

// The drive picker over image volumes and devices, one of them the system's, for each job kind.
TEST_F(ScreenGallery, DrivePicker) {
    sandbox sb;
    // image_targets hands the picker image files under the sandbox as its devices and volumes.
    image_targets t(sb);
    const std::wstring sys = t.folder(L"system/"), data = t.folder(L"data/"), stick = t.folder(L"stick/"),
                       backup = t.folder(L"backup/"), dvd = t.folder(L"dvd/");
    // A file in the stick's bin folder gives that bin content for the recycle-bin list.
    const std::wstring bin = t.folder(L"stick/.Trash-0/");
    write_bytes(bin + L"old letter.txt", "x");
    // Image sizes come from shifts: 3 << 20 is 3145728 bytes, so the four devices differ in size.
    t.add_device(0, {t.image(L"disk0.img", 3 << 20), L"D0"});
    t.add_device(1, {t.image(L"disk1.img", 5 << 20), L"D1"});
    t.add_device(2, {t.image(L"stick.img", 1 << 20), L"D2"});
    t.add_device(3, {t.image(L"blank.img", 2 << 20), L"D3"});
    auto volume = [&t](const std::wstring& root, const std::wstring& label, int32_t kind, std::vector<int32_t> devices,
                       const std::wstring& recycle = std::wstring()) {
        image_targets::volume v;
        v.root = root;
        v.label = label;
        v.kind = kind;
        v.devices = std::move(devices);
        v.recycle_bin = recycle;
        // The image name joins label and kind: Data with kind 1 gives "Data1.vol", and the two
        // volumes without a label get "1.vol" and "4.vol", distinct because their kinds differ.
        v.image = t.image(label + std::to_wstring(kind) + L".vol", 1024);  // its raw device
        return v;
    };
    // The system volume lives on device 0 and has a bin; Data and Backup share device 1, and the
    // kind-4 volume has no device.
    t.add_volume(volume(sys, L"", 1, {0}, t.folder(L"system/.Trash-0/")));
    t.add_volume(volume(data, L"Data", 1, {1}));
    t.add_volume(volume(backup, L"Backup", 1, {1}));
    t.add_volume(volume(stick, L"STICK", 2, {2}, bin));
    t.add_volume(volume(dvd, L"", 4, {}));
    t.set_system_volume(sys);
    // Device 0 is marked as the system's device, matching the system volume above.
    t.set_system_devices(std::vector<int32_t>{0});

    struct run {
        const char* name;
        int type;
        bool system_selectable;
        const wchar_t* option_key;
        bool large;
        // As it opens, before the list is filled (the list's long paths here would widen it).
        bool opening = false;
    };
    // Each row makes one picture: a list kind, whether the system entry may be chosen, an optional
    // translated check-box key, the large view and the opening case.
    const run runs[] = {
        {"drive_picker_volumes", olvex::drive_list_volumes, false, nullptr, false},
        {"drive_picker_free_space", olvex::drive_list_volumes, true, L"DDLG_EMPTY_TRASH_CHK", false},
        {"drive_picker_free_space_opening", olvex::drive_list_volumes, true, L"DDLG_EMPTY_TRASH_CHK", false, true},
        {"drive_picker_devices", olvex::drive_list_devices, false, nullptr, false},
        {"drive_picker_devices_large", olvex::drive_list_devices, false, nullptr, true},
        {"drive_picker_recycle_bins", olvex::drive_list_bins, true, nullptr, false},
        {"drive_picker_recycle_bins_opening", olvex::drive_list_bins, true, nullptr, false, true},
    };
    for (const run& r : runs) {
        // A new picker for each run, so no tick or view switch carries over between pictures.
        olvex::ZyDrives picker(nullptr);
        picker.set_option(olvex::ZyDrives::option_system_selectable, r.system_selectable);
        bool saved = false;
        // With the picker as context, the queued lambda is dropped if the picker is destroyed
        // first; it runs inside exec_by_type's modal loop.
        QTimer::singleShot(0, &picker, [&] {
            if (r.opening) {
                save(picker, QString::fromLatin1(r.name), false);
                saved = true;
                picker.reject();
                return;
            }
            // The list is taken as filled once the refresh timer runs and the title no longer
            // shows the waiting text; if that never happens the run saves nothing and its
            // expectation fails.
            if (!wait_until([&] { return picker.refresh_timer_id() != 0 && picker.windowTitle() != olvex::to_qstring(olvex::tr(L"DDLG_WAIT_TEXT")); }))
                return;
            auto* list = picker.findChild<QListWidget*>(QStringLiteral("list_widget"));
            // Only the first enabled row is ticked; disabled rows, such as an unselectable system
            // entry, are skipped.
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->flags() & Qt::ItemIsEnabled) {
                    list->item(i)->setCheckState(Qt::Checked);
                    break;
                }
            // Ticked first: the switch keeps the tick.
            if (r.large) picker.findChild<QToolButton*>(QStringLiteral("view_btn"))->click();
            save(picker, QString::fromLatin1(r.name), false);
            saved = true;
            picker.reject();
        });
        // A missing option key becomes an empty string rather than a translation lookup.
        picker.exec_by_type(r.type, r.option_key ? olvex::to_qstring(olvex::tr(r.option_key)) : QString(), QString(), QString());
        EXPECT_TRUE(saved) << r.name;
    }

    // Without administrator rights no device opens: the list says so in its place.
    image_targets closed(sb);
    // The extra values are passed as they are; under the limited session below this device is
    // listed as one that can't be opened.
    closed.add_device(0, {t.image(L"closed.img", 1 << 20), L"C0", 512, true, false});
    struct : olvex::session_provider {
        int elevation_type() override { return olvex::elevation_none; }
        bool end_session(int, bool) override { return false; }
    } limited;
    // The previous provider is kept so it can be put back after this picker closes.
    olvex::session_provider* previous = olvex::set_session_provider(&limited);
    olvex::ZyDrives picker(nullptr);
    picker.set_option(olvex::ZyDrives::option_system_selectable, false);
    bool saved = false;
    QTimer::singleShot(0, &picker, [&] {
        if (!wait_until([&] { return picker.refresh_timer_id() != 0 && picker.windowTitle() != olvex::to_qstring(olvex::tr(L"DDLG_WAIT_TEXT")); }))
            return;
        save(picker, QStringLiteral("drive_picker_devices_none_readable"), false);
        saved = true;
        picker.reject();
    });
    picker.exec_by_type(olvex::drive_list_devices, QString(), QString(), QString());
    olvex::set_session_provider(previous);
    EXPECT_TRUE(saved);
}

// The job window's picture: each frame sequence as its timer plays it, and the still pictures
// with and without the shield of an elevated process.
TEST_F(ScreenGallery, AnimatorFrames) {
    const int cell = 68, columns = 16;
    const int pictures[] = {olvex::picture_device, olvex::picture_volume, olvex::picture_files, olvex::picture_clean,
                            olvex::picture_trash};
    // 16 columns of 68 make 1088 pixels; five sequence rows plus two still rows make 7 * 68 = 476.
    QPixmap sheet(columns * cell, (std::size(pictures) + 2) * cell);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    // The animator has no parent, and the fixed 64-by-64 size leaves a 2-pixel margin inside each
    // 68 cell.
    olvex::Animator animator(nullptr, 200);
    animator.setFixedSize(64, 64);
    animator.show();
    int row = 0;
    for (int picture : pictures) {
        // Each sequence starts from its first frame before its row is drawn.
        animator.set_state(picture, true, true);
        for (int column = 0; column < columns; ++column) {
            p.drawPixmap(column * cell + 2, row * cell + 2, animator.pixmap(Qt::ReturnByValue));
            // Sending a timer event with the animator's own timer id moves it one frame at once,
            // so sixteen frames need no real waiting.
            QTimerEvent tick(animator.frame_timer());
            QCoreApplication::sendEvent(&animator, &tick);
        }
        ++row;
    }
    // Two still rows: without the shield, then as an elevated process.
    for (bool elevated : {false, true}) {
        for (int picture = olvex::picture_idle; picture <= olvex::picture_trash; ++picture) {
            animator.set_state(0, false, false);
            animator.set_state(picture, false, elevated);
            // The column is the picture's value minus one, so the stills line up from the sheet's
            // left edge in the order of their values.
            p.drawPixmap((picture - 1) * cell + 2, row * cell + 2, animator.pixmap(Qt::ReturnByValue));
        }
        ++row;
    }
    p.end();
    EXPECT_TRUE(sheet.save(folder_ + QStringLiteral("animator_frames.png")));
}

// The link panel with every kind of row and its menu button; an ad panel with a banner and a
// navigation row; the job window's banner of a portable copy on a light and a dark theme.
TEST_F(ScreenGallery, LinkAndAdPanels) {
    // Builds one link entry; only image entries below pass a scale of their own.
    auto entry = [](uint32_t kind, const QString& text, const QString& url = QString(), double scale = 2.5) {
        olvex::link_entry e;
        e.kind = kind;
        e.text = text;
        e.url = url;
        e.scale = scale;
        return e;
    };
    const QString guide = QStringLiteral("file:///opt/oblivar/zy-help/user_guide/index.html");
    olvex::LinkWidget links;
    links.set_text(QStringLiteral("Help and Guides"), true);
    links.set_navigation(true, true, false);
    links.set_navigation_text(QStringLiteral("Page 1 of 2"), false);
    // Kinds are bit flags, so a bold link can also be mirrored.
    links.add_entry(entry(olvex::entry_bold_link | olvex::entry_mirrored, QStringLiteral("User Guide"), guide));
    links.add_entry(entry(olvex::entry_link, QStringLiteral("Choosing a wipe scheme"), guide));
    links.add_entry(entry(olvex::entry_link, QStringLiteral("Wiping free space"), guide));
    links.add_entry(entry(olvex::entry_text, QStringLiteral("Greyed text without a link")));
    links.add_entry(entry(olvex::entry_blank, QString()));
    links.add_entry(entry(olvex::entry_link, QStringLiteral("Release notes"), guide));
    // The submenu entry goes behind the panel's menu button and is not one of the visible rows.
    links.add_submenu_entry(QStringLiteral("More pages"), entry(olvex::entry_menu_item, QStringLiteral("Options"), guide));
    links.resize(418, 207);  // each new entry fits the panel to its rows
    save(links, QStringLiteral("link_panel"));

    olvex::CommerceWidget ads;
    ads.set_country(QStringLiteral("GB"));
    olvex::ad_entry ad;
    ad.title = QStringLiteral("Oblivar Portable");
    ad.navigation_text = QStringLiteral("1 of 2");
    ad.weight = 1;
    ad.in_menu = true;
    ad.entries.append(entry(olvex::entry_image, QStringLiteral(":/main/usb64_lbk.png"), guide, 1.25));
    ad.entries.append(entry(olvex::entry_link, QStringLiteral("Take your wipe tool with you"), guide));
    // The same ad is added twice, the second time under another title, so the panel has two ads
    // and its navigation row has somewhere to go.
    ads.add_ad(ad);
    ad.title = QStringLiteral("Second ad");
    ads.add_ad(ad);
    // Shows the first ad, which has the image and link entries.
    ads.show_ad(0);
    ads.resize(418, 207);
    save(ads, QStringLiteral("ad_panel"));

    olvex::zyapp& app = olvex::zyapp::instance();
    // The program's portable flag and theme are kept so they can be put back after the banner
    // pictures.
    const bool was_portable = app.is_portable();
    const int32_t was_theme = app.settings().get_theme_color();
    app.set_portable(true);
    for (int theme : {olvex::theme_white, olvex::theme_dark}) {
        app.settings().set_theme_color(theme);
        QWidget host;
        // The host paints its own background in the theme's colour, so the banner is pictured on
        // the colour it would sit on.
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, QColor(QString::fromStdString(olvex::theme_style_sheet(theme, olvex::theme_background))));
        host.setPalette(palette);
        host.resize(260, 60);
        // The host owns the banner as its Qt parent and deletes it when the host goes out of scope
        // at the end of the pass.
        auto* banner = new olvex::ZyCommerce(&host);
        banner->setGeometry(0, 0, 260, 60);
        save(host, QStringLiteral("ad_panel_portable_banner_theme%1").arg(theme));
    }
    app.settings().set_theme_color(was_theme);
    app.set_portable(was_portable);
}

TEST_F(ScreenGallery, OptionsTabs) {
    olvex::OptionsDialog options(nullptr);
    // The tab widget is found by object name, and the ASSERT stops the test if the dialog has
    // none.
    auto* tabs = options.findChild<QTabWidget*>("page_tab");
    ASSERT_TRUE(tabs);
    const char* const names[] = {"options_interface", "options_toolbar", "options_wiping", "options_logging",
                                 "options_other"};
    // The count is checked before the loop, so names[i] never reads past its five names.
    ASSERT_EQ(tabs->count(), 5);
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        save(options, QString::fromLatin1(names[i]));
    }
}

// The about box, also at 96 and 144 dots per inch: each drawn by a process with that resolution.
TEST_F(ScreenGallery, AboutBox) {
    olvex::AboutDialog about(nullptr);
    save(about, QStringLiteral("about_box"));
    for (const wchar_t* dpi : {L"96", L"144"}) {
        scoped_env resolution("QT_FONT_DPI", std::wstring(dpi));
        // Each child is a separate test process that starts Qt with QT_FONT_DPI set; scoped_env
        // restores the variable after every pass.
        EXPECT_EQ(run_child_test("ScreenGalleryChild.AboutBox"), 0);
    }
}

using ScreenGalleryChild = ScreenGallery;

TEST_F(ScreenGalleryChild, AboutBox) {
    // Skipped when run on its own, so the child's test does nothing in a normal run.
    if (!is_child_test()) GTEST_SKIP() << "runs as the child of ScreenGallery.AboutBox";
    olvex::AboutDialog about(nullptr);
    // The file name takes the resolution the child's screen reports, giving about_box_96dpi.png
    // and about_box_144dpi.png.
    save(about, QStringLiteral("about_box_%1dpi").arg(QGuiApplication::primaryScreen()->logicalDotsPerInchY()));
}

// The main window with its menu and tool bar, and in dialog mode with the job window alone, on
// every theme.
TEST_F(ScreenGallery, MainWindowOnEveryTheme) {
    olvex::zyapp& app = olvex::zyapp::instance();
    // The start request, portable flag and theme are all kept, since each is changed below.
    const olvex::start_request was_request = app.request();
    const bool was_portable = app.is_portable();
    const int32_t was_theme = app.settings().get_theme_color();
    app.set_portable(false);
    for (bool dialog : {false, true}) {
        olvex::start_request request;
        request.dialog_mode = dialog;
        // The request is set before any window is built, so each window is created in the chosen
        // mode.
        app.set_request(request);
        for (int theme = 0; theme < olvex::theme_count; ++theme) {
            app.settings().set_theme_color(theme);
            // A new window per theme, built after its theme is set.
            olvex::MainWindow window;
            // arg() fills %1 first and then %2: dialog mode on theme 2 gives
            // main_window_dialog_mode_theme2, the normal mode main_window_theme2.
            save(window, QStringLiteral("main_window_%1theme%2").arg(dialog ? "dialog_mode_" : "").arg(theme));
        }
    }
    app.settings().set_theme_color(was_theme);
    app.set_request(was_request);
    app.set_portable(was_portable);
}

// The tool bar with large icons and text beside them on the dark themes, too narrow for every
// button: a hovered button and the chevron of those that found no room, then the chevron hovered.
TEST_F(ScreenGallery, ToolBarHoverAndOverflowOnDarkThemes) {
    olvex::zyapp& app = olvex::zyapp::instance();
    olvex::settings& s = app.settings();
    const int32_t was_theme = s.get_theme_color(), was_size = s.get_toolbar_size(), was_text = s.get_toolbar_text(),
                  was_place = s.get_toolbar_place();
    // The three tool bar settings are set to fixed values for this picture and restored with the
    // theme at the end.
    s.set_toolbar_size(2);
    s.set_toolbar_text(2);
    s.set_toolbar_place(olvex::toolbar_top);
    for (int theme : {olvex::theme_dark, olvex::theme_aubergine, olvex::theme_teal}) {
        s.set_theme_color(theme);
        olvex::MainWindow window;
        window.show();
        // The window is shrunk to its minimum width so the tool bar can't fit every button and
        // shows its extension button.
        window.resize(window.minimumSizeHint().width(), window.height());
        QApplication::processEvents();
        auto* bar = window.findChild<QToolBar*>(QStringLiteral("tool_bar"));
        ASSERT_TRUE(bar);
        // The first action's button stands for a hovered button.
        auto* files = qobject_cast<QToolButton*>(bar->widgetForAction(bar->actions().value(0)));
        ASSERT_TRUE(files);
        // Setting WA_UnderMouse makes the style draw hover without moving the real pointer.
        files->setAttribute(Qt::WA_UnderMouse);
        save(window, QStringLiteral("main_window_toolbar_hover_theme%1").arg(theme));
        // Cleared before the chevron is hovered, so each picture shows one hovered button.
        files->setAttribute(Qt::WA_UnderMouse, false);
        // qt_toolbar_ext_button is the object name QToolBar gives its extension button.
        auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        ASSERT_TRUE(more);
        more->setAttribute(Qt::WA_UnderMouse);
        save(window, QStringLiteral("main_window_toolbar_chevron_hover_theme%1").arg(theme));
    }
    s.set_theme_color(was_theme);
    s.set_toolbar_size(was_size);
    s.set_toolbar_text(was_text);
    s.set_toolbar_place(was_place);
}

// The job window in each state that looks different, for every job type, on every theme: one
// sheet per theme and job type, the states in reading order.
TEST_F(ScreenGallery, JobWindowStates) {
    olvex::set_system_colors(QApplication::palette().color(QPalette::Window).name().toStdString(),
                             QApplication::palette().color(QPalette::WindowText).name().toStdString());
    olvex::settings& settings = olvex::zyapp::instance().settings();
    const int saved_theme = settings.get_theme_color();
    struct job {
        const char* name;
        int32_t type;
        const wchar_t* title;
    };
    const job jobs[] = {{"files", olvex::job_files, L"/home/ann/Documents/tax-return-2023.pdf"},
                        {"volume", olvex::job_volumes, L"Local Drive (/media/ann/BACKUP/)"},
                        {"device", olvex::job_devices, L"Device 1 (465.7 GB)"},
                        {"free_space", olvex::job_free_space, L"Local Drive (/home/)"},
                        {"recycle_bins", olvex::job_recycler, L"Recycler  (/home/)"}};
    struct shown {
        int32_t state;
        bool paused;
        int percent;
        bool ready = true;  // false: aborted before the go-ahead, nothing written
        bool unconfirmed = false;  // partly done: all overwritten, its reach unknown
    };
    const shown states[] = {{olvex::state_idle, false, 0},     {olvex::state_waiting, false, 0},
                            {olvex::state_wiping, false, 37},  {olvex::state_wiping, true, 52},
                            {olvex::state_done, false, 100},   {olvex::state_partly_done, false, 100},
                            {olvex::state_failed, false, 12},  {olvex::state_aborted, false, 64},
                            {olvex::state_aborted, false, 0, false},
                            {olvex::state_partly_done, false, 100, true, true}};
    for (int theme = 0; theme < olvex::theme_count; ++theme) {
        settings.set_theme_color(theme);
        olvex::WiperWidget w;
        w.resize(604, 436);
        w.show();
        for (const job& j : jobs) {
            // Ten states in three columns take (10 + 2) / 3 = 4 rows, so at 604 by 436 a sheet is
            // 1812 by 1744 pixels.
            const int columns = 3, rows = (static_cast<int>(std::size(states)) + columns - 1) / columns;
            QPixmap sheet(columns * w.width(), rows * w.height());
            sheet.fill(Qt::white);
            QPainter p(&sheet);
            int i = 0;
            for (const shown& st : states) {
                olvex::job_status status;
                // The idle state has no job, so its status carries no job type.
                status.job_type = st.state == olvex::state_idle ? olvex::job_none : j.type;
                status.total_bytes = 1610612736;
                status.pass_count = 3;
                // The work is three times the size, one share per pass; at 37 percent done_bytes
                // is 4831838208 * 37 / 100 = 1787780136.
                status.work_bytes = status.total_bytes * 3;
                status.done_bytes = status.work_bytes * st.percent / 100;
                status.path_count = j.type == olvex::job_files ? 3 : 1;
                status.item_count = status.path_count;
                status.dir_count = j.type == olvex::job_files ? 2 : 0;
                status.file_count = j.type == olvex::job_files ? 41 : 0;
                // Speed and time left are shown only while wiping; -1 elsewhere, and a paused job
                // has no speed.
                status.rate = st.state == olvex::state_wiping && !st.paused ? 54525952 : -1;
                status.eta_seconds = st.state == olvex::state_wiping ? 3900 : -1;
                status.ready = st.ready;
                // Partly done: items that failed, or (free space) room the job could not reach.
                status.failed_count =
                    st.state == olvex::state_partly_done && j.type != olvex::job_free_space && !st.unconfirmed ? 2 : 0;
                status.unconfirmed = st.unconfirmed;
                w.show_status(status, st.state, st.paused, st.state == olvex::state_idle ? L"" : j.title, true);
                QApplication::processEvents();
                // Fills the sheet row by row: the fifth state (i = 4) goes to column 1 of row 1.
                p.drawPixmap((i % columns) * w.width(), (i / columns) * w.height(), w.grab());
                ++i;
            }
            p.end();
            EXPECT_TRUE(sheet.save(folder_ + QStringLiteral("job_window_%1_theme%2.png").arg(QLatin1String(j.name)).arg(theme)));
        }
        w.hide();
    }
    settings.set_theme_color(saved_theme);
}

// The job window's theme for one scope; the default one in the system's colours, as the
// program's start takes them.
class job_window_theme {
public:
    // The saved theme is read before anything changes, so the destructor restores it.
    explicit job_window_theme(int theme) : saved_(olvex::zyapp::instance().settings().get_theme_color()) {
        const QPalette system = QApplication::palette();
        // The system colours are handed over each time, as the program's start does, because the
        // default theme is built from them.
        olvex::set_system_colors(system.color(QPalette::Window).name().toStdString(),
                                 system.color(QPalette::WindowText).name().toStdString());
        olvex::zyapp::instance().settings().set_theme_color(theme);
    }
    ~job_window_theme() { olvex::zyapp::instance().settings().set_theme_color(saved_); }
    // Copying is deleted so the saved theme is restored by one object only.
    job_window_theme(const job_window_theme&) = delete;
    job_window_theme& operator=(const job_window_theme&) = delete;

private:
    int saved_;
};

// The job window while the job waits for volumes to write the attribute values it overwrote to
// their place on the disk: mid-job (one item, its first second), at a files job's end, and while
// it stops; on the default theme and a dark one.
TEST_F(ScreenGallery, JobWindowWaitingForValues) {
    const struct {
        int32_t state;
        int percent;
        int64_t waiting;
        int32_t seconds;
    } waits[] = {{olvex::state_wiping, 37, 1, 1}, {olvex::state_removing, 99, 2000, 23}, {olvex::state_aborting, 64, 40, 8}};
    for (int theme : {olvex::theme_default, olvex::theme_dark}) {
        // Lives for one pass of the loop: the theme is set for this pass and put back when it
        // ends.
        const job_window_theme shown_in(theme);
        olvex::WiperWidget w;
        w.resize(604, 436);
        w.show();
        // One frame per wait, side by side; each full-size grab covers its cell, so the sheet is
        // not filled first.
        QPixmap sheet(static_cast<int>(std::size(waits)) * w.width(), w.height());
        QPainter p(&sheet);
        int i = 0;
        for (const auto& wait : waits) {
            olvex::job_status status;
            status.job_type = olvex::job_files;
            status.path_count = 3;
            status.item_count = 2043;
            status.dir_count = 43;
            status.file_count = 2000;
            status.total_bytes = status.work_bytes = 1610612736;
            status.done_bytes = status.work_bytes * wait.percent / 100;
            status.rate = 54525952;  // the last write's, still reported
            status.values_waiting = wait.waiting;
            status.value_wait_seconds = wait.seconds;
            // The same limit in each frame lets the waited seconds be compared across them.
            status.value_wait_limit = 50;
            status.ready = true;
            w.show_status(status, wait.state, false, L"/home/ann/Documents/tax-return-2023.pdf", true);
            QApplication::processEvents();
            p.drawPixmap(i++ * w.width(), 0, w.grab());
        }
        p.end();
        EXPECT_TRUE(sheet.save(folder_ + QStringLiteral("job_window_waiting_for_values_theme%1.png").arg(theme)));
        w.hide();
    }
}

// The speed button with its drop-down arrow and the when-done box, twice their size, on every
// theme: one row each.
TEST_F(ScreenGallery, JobWindowSpeedAndWhenDoneOnEveryTheme) {
    olvex::settings& settings = olvex::zyapp::instance().settings();
    const int saved_theme = settings.get_theme_color();
    std::vector<QPixmap> rows;
    for (int theme = 0; theme < olvex::theme_count; ++theme) {
        settings.set_theme_color(theme);
        olvex::WiperWidget w;
        w.resize(604, 436);
        w.show();
        QApplication::processEvents();
        const QPixmap all = w.grab();
        const QRect speed = w.findChild<QToolButton*>(QStringLiteral("speed_btn"))->geometry();
        const QRect when = w.findChild<QComboBox*>(QStringLiteral("shutdown_cmb"))->geometry();
        // 10 pixels of margin on each side and between the two: a 40 by 30 button and a 120 by 26
        // box give a 190 by 50 row, then 380 by 100 once doubled.
        QPixmap row(speed.width() + when.width() + 30, std::max(speed.height(), when.height()) + 20);
        // The row is filled with the window colour, so the margins match the theme behind the
        // controls.
        row.fill(w.palette().color(QPalette::Window));
        QPainter p(&row);
        p.drawPixmap(10, 10, all.copy(speed));
        p.drawPixmap(speed.width() + 20, 10, all.copy(when));
        p.end();
        rows.push_back(row.scaled(row.size() * 2));
        w.hide();
    }
    settings.set_theme_color(saved_theme);
    int width = 0, height = 0;
    // The sheet is as wide as the widest row and as high as all rows together.
    for (const QPixmap& r : rows) width = std::max(width, r.width()), height += r.height();
    QPixmap sheet(width, height);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    int y = 0;
    for (const QPixmap& r : rows) p.drawPixmap(0, y, r), y += r.height();
    p.end();
    EXPECT_TRUE(sheet.save(folder_ + QStringLiteral("job_window_speed_and_when_done_themes.png")));
}

// The job window as a user meets a job: the question before a volume is wiped, a short and a
// long location on the ready page, and the when-done list open.
TEST_F(ScreenGallery, JobWindowQuestionLocationsAndWhenDoneList) {
    olvex::settings& settings = olvex::zyapp::instance().settings();
    const bool saved_confirm = settings.get_confirm_wipe();
    // Asking before a wipe is switched on so the question box appears, and the setting is restored
    // after.
    settings.set_confirm_wipe(true);
    sandbox sb;
    image_targets t(sb);
    const std::wstring root = t.folder(L"backup/");
    image_targets::volume v;
    v.root = root;
    v.label = L"BACKUP";
    v.kind = olvex::kind_removable;
    v.image = t.image(L"backup.img", 256 * 1024);
    t.add_volume(v);
    // The volume's image must lie in the sandbox before a job may use it.
    sb.require_inside(v.image);

    olvex::WiperWidget w;
    w.resize(604, 436);
    w.show();
    // start_job returning 0 is the only result the test accepts before the wipe button is pressed.
    ASSERT_EQ(w.start_job(olvex::job_volumes, root), 0);
    bool asked = false;
    QTimer::singleShot(0, &w, [&] {
        QMessageBox* box = nullptr;
        if (!wait_until([&] { return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())); }))
            return;
        save(*box, QStringLiteral("job_window_question"), false);
        asked = true;
        // Abort answers the question, so nothing is written and the job ends cancelled.
        box->button(QMessageBox::Abort)->click();
    });
    w.findChild<QPushButton*>(QStringLiteral("wipe_btn"))->click();
    EXPECT_TRUE(asked);
    settings.set_confirm_wipe(saved_confirm);
    // The cancelled job has to reach its end before its window is pictured.
    ASSERT_TRUE(wait_until([&] { return w.view().ended(); }));
    save(w, QStringLiteral("job_window_question_cancelled"), false);

    olvex::job_status status;
    status.job_type = olvex::job_files;
    status.path_count = 1;
    status.file_count = 1;
    status.total_bytes = 200000;
    QString long_path = QStringLiteral("/home/ann/Documents");
    for (const char* folder : {"Bank and insurance", "Statements 2019-2023", "Scanned letters from the bank",
                               "Second account", "Archive"})
        long_path += QLatin1Char('/') + QLatin1String(folder);
    long_path += QStringLiteral("/statement-2023-12.pdf");
    const QString long_name = QStringLiteral("/home/ann/Documents/Finance and payroll/Scanned letters from the bank/"
                                             "Quarterly-payroll-summary-final-v3.xlsx");
    const struct {
        const char* name;
        QString path;
        // Only the last location has two paths; the others default to one.
        int32_t paths = 1;
    } locations[] = {{"job_window_location_short", QStringLiteral("/home/ann/Documents/tax-return-2023.pdf")},
                     {"job_window_location_long", long_path},
                     {"job_window_location_long_name", long_name},
                     {"job_window_location_long_name_list", long_name, 2}};
    for (const auto& l : locations) {
        status.path_count = l.paths;
        w.show_status(status, olvex::state_waiting, false, olvex::from_qstring(l.path), true);
        QApplication::processEvents();
        save(w, QString::fromLatin1(l.name), false);
    }

    // The open list is a window of its own: drawn onto the job window where it opens.
    auto* combo = w.findChild<QComboBox*>(QStringLiteral("shutdown_cmb"));
    combo->showPopup();
    // The open list lives in a top-level window of its own, so it is grabbed apart from the job
    // window.
    QWidget* list = combo->view()->window();
    ASSERT_TRUE(wait_until([&] { return list->isVisible(); }));
    // The list's corner in the job window's coordinates; it can be negative where the list opens
    // above or left of the window.
    const QPoint at = w.mapFromGlobal(list->mapToGlobal(QPoint(0, 0)));
    // A list mapped to (20, 410) with size 200 by 120 gives a 604 by 530 union, so the job window
    // draws at its origin and the list below it.
    const QRect all = w.rect().united(QRect(at, list->size()));
    QPixmap sheet(all.size());
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.drawPixmap(-all.topLeft(), w.grab());
    p.drawPixmap(at - all.topLeft(), list->grab());
    p.end();
    EXPECT_TRUE(sheet.save(folder_ + QStringLiteral("job_window_when_done_list.png")));
    // The list is closed and the window hidden so nothing stays open after the test.
    combo->hidePopup();
    w.hide();
}

// The job window and its log at the end of a real files job whose file has another name outside
// the chosen folder: that file's line says why its content stayed, and the job ends partly done.
TEST_F(ScreenGallery, JobWindowAndLogOfContentLeftForOtherNames) {
    sandbox sb;
    make_dirs(sb.path(L"Documents/2019"));
    make_dirs(sb.path(L"Backup"));
    write_bytes(sb.path(L"Documents/2019/tax-return.pdf"), pattern_bytes(70000, "tax"));
    write_bytes(sb.path(L"Documents/2019/notes.txt"), "notes");
    // Tests the hard-link case only where the file system can make one; elsewhere the test is
    // skipped.
    if (!make_hard_link(sb.path(L"Backup/tax-return.pdf"), sb.path(L"Documents/2019/tax-return.pdf")))
        GTEST_SKIP() << "no hard links here";
    // The folder must be inside the sandbox before a job may use it.
    sb.require_inside(sb.path(L"Documents/2019"));

    olvex::WiperWidget w;
    w.resize(604, 436);
    w.show();
    ASSERT_EQ(w.start_job(olvex::job_files, sb.path(L"Documents/2019")), 0);
    w.findChild<QPushButton*>(QStringLiteral("wipe_btn"))->click();
    // The job runs for real, so the test waits for its end with a longer limit.
    ASSERT_TRUE(wait_until([&] { return w.view().ended(); }, 20000));
    EXPECT_EQ(w.view().state, olvex::state_partly_done);
    save(w, QStringLiteral("job_window_content_left_for_other_names"), false);
    w.on_log_btn_clicked();
    ASSERT_NE(w.log_window(), nullptr);
    const QString text = w.log_window()->findChild<QPlainTextEdit*>(QStringLiteral("text_edit"))->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("tax-return.pdf ... WARN\nWarning: Its content was not overwritten: "
                                             "the file has other names (hard links) outside the job")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("WARNING: Some tasks were not completely successful")))
        << text.toStdString();
    w.log_window()->resize(1000, 450);
    save(*w.log_window(), QStringLiteral("log_window_content_left_for_other_names"));
    w.hide();
    // The other name still holds the original bytes, while the chosen folder was removed.
    EXPECT_EQ(read_bytes(sb.path(L"Backup/tax-return.pdf")), pattern_bytes(70000, "tax"));
    EXPECT_FALSE(path_exists(sb.path(L"Documents/2019")));
}

// The job window and its log at the end of a real files job that overwrote its file where whether
// that reached the old content can't be told (btrfs on Linux; Wine, as the Windows build says
// there): it ends so, not as a job that left something, and the log's long warning wraps.
TEST_F(ScreenGallery, JobWindowAndLogOfAnUnconfirmedOverwrite) {
    sandbox sb;
    std::unique_ptr<scoped_image_fs> fs;
    std::unique_ptr<wine_answer> wine;
    std::wstring folder = sb.path(L"mnt");
    // On Windows builds the test runs under Wine and uses a plain folder; elsewhere a btrfs image
    // is made and mounted.
    if (native_separator() == L'\\') {
        wine = std::make_unique<wine_answer>(true);
        make_dirs(folder);
    } else {
        fs = std::make_unique<scoped_image_fs>(sb, sb.path(L"btrfs.img"), folder, 256, "mkfs.btrfs -q -f", "btrfs");
        // A file system that can't be made or mounted skips the test with the reason given.
        if (!fs->mounted()) GTEST_SKIP() << fs->failure();
    }
    write_bytes(folder + native_separator() + L"draft contract.odt", pattern_bytes(200000, "draft"));
    sb.require_inside(folder + native_separator() + L"draft contract.odt");

    // Declared after the mount, the widget is destroyed before it, so the image is unmounted only
    // after the job window is gone.
    olvex::WiperWidget w;
    w.resize(604, 436);
    w.show();
    ASSERT_EQ(w.start_job(olvex::job_files, folder + native_separator() + L"draft contract.odt"), 0);
    w.findChild<QPushButton*>(QStringLiteral("wipe_btn"))->click();
    ASSERT_TRUE(wait_until([&] { return w.view().ended(); }, 20000));
    EXPECT_EQ(w.view().state, olvex::state_partly_done);
    EXPECT_TRUE(w.view().status.unconfirmed);
    EXPECT_EQ(w.state_caption(), QStringLiteral("Overwritten, unconfirmed"));
    save(w, QStringLiteral("job_window_unconfirmed_overwrite"), false);
    w.on_log_btn_clicked();
    const QString text = w.log_window()->findChild<QPlainTextEdit*>(QStringLiteral("text_edit"))->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral(
        "WARNING: Everything chosen was overwritten, but whether its old content is gone can't be told here")))
        << text.toStdString();
    save(*w.log_window(), QStringLiteral("log_window_unconfirmed_overwrite"));
    w.hide();
    // The file is gone even though the job ends as partly done.
    EXPECT_FALSE(path_exists(folder + native_separator() + L"draft contract.odt"));
}

// Under Wine (the Windows build on Linux folders), a job over a folder that holds Linux links of
// every kind: the picker names the link Wine shows to no program below its listing; the analysis
// says which links stay, and the log tells each one that stayed on its own line, and each folder
// that stays with it.
TEST_F(ScreenGallery, PickerJobWindowAndLogOfLinksKeptUnderWine) {
    if (!running_under_wine()) GTEST_SKIP() << "the Windows build under Wine only";
    sandbox sb;
    // Held for the whole test, like the links below, which are made before the picker and the job.
    const wine_answer wine(true);
    make_dirs(sb.path(L"Projects/drafts"));
    make_dirs(sb.path(L"Archive/2019"));
    write_bytes(sb.path(L"Projects/plan.txt"), pattern_bytes(30000, "plan"));
    write_bytes(sb.path(L"Projects/budget.ods"), pattern_bytes(90000, "budget"));
    write_bytes(sb.path(L"Projects/drafts/v1.txt"), pattern_bytes(4000, "draft"));
    write_bytes(sb.path(L"Archive/2019/report.pdf"), pattern_bytes(50000, "report"));
    write_bytes(sb.path(L"Archive/readme.txt"), "read me");
    const scoped_host_link current(sb.path(L"Projects/current"), "drafts");
    const scoped_host_link archive(sb.path(L"Projects/archive"), "../Archive/2019");
    const scoped_host_link old_build(sb.path(L"Projects/old-build"), "/nonexistent/build-42");
    const scoped_host_link latest(sb.path(L"Projects/latest-plan.txt"), "plan.txt");
    const scoped_host_link readme(sb.path(L"Projects/readme.txt"), "../Archive/readme.txt");
    // Every link must exist before the picker or the job sees it.
    for (const scoped_host_link* link : {&current, &archive, &old_build, &latest, &readme}) ASSERT_TRUE(link->made());
    // Only the Projects folder is allowed as the job's target.
    sb.require_inside(sb.path(L"Projects"));

    olvex::PathDialog picker(nullptr);
    picker.set_filter_options(0x1EF);
    picker.set_mode(0x13);
    picker.setWindowTitle(olvex::to_qstring(olvex::tr(L"FSEL_FILES_TITLE")));
    picker.show();
    const QString folder = QDir::fromNativeSeparators(olvex::to_qstring(sb.path(L"Projects")));
    ASSERT_TRUE(picker.navigate(folder));
    // Projects holds eight entries (three files, a folder, five links) while the listing waits for
    // seven; the label below tells of the entry not shown.
    ASSERT_TRUE(wait_until([&] { return picker.model()->rowCount(picker.view()->rootIndex()) == 7; }));
    EXPECT_TRUE(picker.findChild<QLabel*>(QStringLiteral("unseen_lab"))->isVisible());
    save(picker, QStringLiteral("path_picker_links_under_wine"));

    olvex::WiperWidget w;
    w.resize(604, 436);
    w.show();
    ASSERT_EQ(w.start_job(olvex::job_files, sb.path(L"Projects")), 0);
    w.findChild<QPushButton*>(QStringLiteral("wipe_btn"))->click();
    ASSERT_TRUE(wait_until([&] { return w.view().ended(); }, 20000));
    EXPECT_EQ(w.view().state, olvex::state_partly_done);
    save(w, QStringLiteral("job_window_links_kept_under_wine"), false);
    w.on_log_btn_clicked();
    ASSERT_NE(w.log_window(), nullptr);
    const QString text = w.log_window()->findChild<QPlainTextEdit*>(QStringLiteral("text_edit"))->toPlainText();
    for (const char* said :
         {"current\\ ... FAIL\nERROR: Not available\nNote. It is a link that this system reaches through",
          "archive\\ ... FAIL\nERROR: Not available\nNote. It is a link that this system reaches through",
          "old-build ... FAIL\nERROR: Not available\nNote. It is a link that leads nowhere",
          "latest-plan.txt ... FAIL\nERROR: Not available\nNote. It is a link to a file that this job removed",
          "Projects\\ ... FAIL\nERROR: Directory not empty\nNote. It holds an entry that was kept"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(said))) << said << "\n" << text.toStdString();
    // None of the kept links may be reported as a refusal.
    EXPECT_FALSE(text.contains(QStringLiteral("Access denied"))) << text.toStdString();
    w.log_window()->resize(1000, 640);
    save(*w.log_window(), QStringLiteral("log_window_links_kept_under_wine"), false);
    // Its analysis, which said so before the start.
    auto* log = w.log_window()->findChild<QPlainTextEdit*>(QStringLiteral("text_edit"));
    // A QPlainTextEdit scrolls by lines, so the analysis block's number is the scroll value that
    // brings it to the top.
    log->verticalScrollBar()->setValue(log->document()->find(QStringLiteral("ANALYZING PATHS...")).blockNumber());
    save(*w.log_window(), QStringLiteral("log_window_links_kept_under_wine_analysis"));
    w.hide();
    EXPECT_FALSE(path_exists(sb.path(L"Projects/plan.txt")));
    EXPECT_FALSE(path_exists(sb.path(L"Projects/readme.txt")));
    // Removing the link removed only the link; its target's text is unchanged.
    EXPECT_EQ(read_bytes(sb.path(L"Archive/readme.txt")), "read me");
}

// The page-file dialog on a machine (in memory) that clears the page file at every shutdown, with
// the next-shutdown-only choice pending.
TEST_F(ScreenGallery, PageFileDialog) {
    oblivar::test::fake_registry fake;
    // The scoped backend sends registry calls to the fake while it is in scope, so the machine's
    // registry is never touched.
    oblivar::test::scoped_registry_backend scope(fake);
    vandel::registry_key k;
    ASSERT_TRUE(k.create(vandel::registry_local_machine,
                         L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management"));
    // The page file is set to be cleared at every shutdown.
    k.write_dword(L"ClearPageFileAtShutdown", 1);
    olvex::PageDialog page(nullptr);
    page.show();
    // The next-shutdown-only choice is clicked before the picture, so it shows as pending.
    page.findChild<QRadioButton*>("once_rad")->click();
    save(page, QStringLiteral("page_file_dialog"));
}

// The log window with a job's lines, and the shutdown dialog counting down to a log-off and
// waiting for another instance's job before a power-off.
TEST_F(ScreenGallery, LogWindowAndShutdownDialog) {
    olvex::zyapp::instance().settings().set_log_location(L"");
    olvex::LogWindow log;
    log.append_line(L"JOB TYPE: Wipe Files and Folders\nUsername: field-tech\nHostname: office-pc\n"
                    L"Start Time: 2024-03-15 14:30:05\nScheme: Random Data (1 pass)\n\n"
                    L"/home/field-tech/Documents/bank statement.pdf ... OK\n"
                    L"/home/field-tech/Documents/passport scan.png ... OK\n"
                    L"/home/field-tech/Documents/locked.db ... FAIL\n"
                    L"ERROR: Access denied\n\nTOTALS\n  Files: 3 (1 failed)\n  Size: 4.2 MB\n"
                    L"Finish Time: 2024-03-15 14:30:09");
    save(log, QStringLiteral("log_window"));

    // The recorder takes the session calls, and the last check expects none.
    oblivar::test::session_recorder recorder(olvex::elevation_none, false);
    QWidget parent;
    parent.resize(700, 500);
    olvex::ShutdownManager shutdown(&parent, QIcon(":/main/zyicon.png"));
    // A shared lock under the job lock's name stands for another instance's job.
    vandel::lock_file other_job;
    for (int mode : {olvex::session_log_off, olvex::session_power_off}) {
        const bool pending = mode == olvex::session_power_off;
        if (pending) {
            // Taken only for the power-off pass, so the dialog waits for that job instead of
            // counting down.
            ASSERT_TRUE(other_job.set_path(olvex::job_lock_name) && other_job.acquire_shared());
        }
        QTimer::singleShot(0, &shutdown, [&] {
            // One timer tick is sent at once, so the countdown has moved before the grab.
            QTimerEvent tick(shutdown.timer_id());
            QCoreApplication::sendEvent(&shutdown, &tick);
            save(shutdown, pending ? QStringLiteral("shutdown_pending_power_off") : QStringLiteral("shutdown_log_off"), false);
            // Rejecting ends run() without ending the session, so it returns false.
            shutdown.reject();
        });
        EXPECT_FALSE(shutdown.run(mode));
    }
    // The lock is released after both passes.
    other_job.release();
    EXPECT_TRUE(recorder.calls.empty());
}
