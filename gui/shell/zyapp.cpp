/*
 * Drives one program run through a single shared zyapp: read the command line through
 * command_bridge, carry out headless commands before any Qt application exists, then set up Qt,
 * settings and languages, decode the start request and show the first window until the event loop
 * ends. request_ holds that start request. start_scheme, start_speed and start_verify read its
 * start options after the window is up, and run_windows and relaunch_elevated read its dialog
 * mode. main_window_ points at the main window only while it exists, so apply_settings,
 * raise_main_window and relaunch_elevated skip their window work when it is null.
 * relaunch_elevated passes this window's handle to the launched copy, and that copy closes the
 * window during its own run.
 */
#include "gui/shell/zyapp.h"

#include "gui/shell/first_window.h"
#include "gui/shell/gui_resources.h"
#include "gui/shell/qinterlang.h"
#include "gui/shell/qt_text.h"
#include "gui/shell/requesting_window.h"
#include "gui/shell/system_font.h"
#include "gui/shell/web_pages.h"
#include "gui/wipe/page_file.h"
#include "services/command_bridge.h"
#include "services/interlang.h"
#include "services/session.h"
#include "services/shell_extension.h"
#include "vandel/files.h"
#include "vandel/folders.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>
#include <QTime>
#include <QWidget>

namespace olvex {

namespace {

// Centres window on the screen that holds the mouse cursor.
void centre_under_cursor(QWidget* window) {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    // With no screen at the cursor and no primary screen, the window keeps its position.
    if (!screen) return;
    const QRect g = screen->geometry();
    // The frame counts once the window has one: move() places the frame.
    const QSize size = window->frameGeometry().size();
    // Example: a 1920x1080 screen at 0,0 and an 800x600 frame give the position 560,240.
    window->move(g.left() + g.width() / 2 - size.width() / 2, g.top() + g.height() / 2 - size.height() / 2);
}

}  // namespace

zyapp& zyapp::instance() {
    // Built on the first call and shared by every later call.
    static zyapp app;
    return app;
}

zyapp::zyapp() = default;

zyapp::~zyapp() = default;

int zyapp::run(int argc, char** argv) {
    std::vector<std::wstring> args;
    vandel::command_line_args(args);
    command_bridge bridge(L".tmp");
    const uint32_t word = bridge.parse(args);
    // portable_ is set before the headless check because the uninstall branch uses it to choose
    // which settings file to open.
    portable_ = is_portable_copy();

    int exit_code = 0;
    // Headless commands return here, before any QApplication is created, so they open no window.
    if (run_headless_command(bridge, exit_code)) return exit_code;

    QApplication app(argc, argv);
    apply_system_ui_font();
    init_gui_resources();
    route_local_addresses(&app);
    QApplication::setWindowIcon(
        QIcon(cached_elevation_type() == elevation_full ? ":/main/zyadmin.png" : ":/main/zyicon.png"));
    // The panels draw with qrand; its seed is the clock's milliseconds.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    qsrand(static_cast<uint>(QTime::currentTime().msec()));
    QT_WARNING_POP
    settings_.open(portable_ ? settings_portable : settings_per_user);

    // Plain arguments are read as a path list only when there is no command word and no payload
    // data.
    const std::wstring plain =
        word == 0 && bridge.payload().data.empty() ? existing_path_list(plain_arguments(args)) : std::wstring();
    const start_request request = decode_request(word, bridge.payload().data, plain, portable_);

    // A language-load error is kept and shown only once the first window exists.
    const std::wstring language_error = load_languages();
    set_language(settings_.get_language());

    // run_windows reads the request only through request_, so it must be stored first.
    request_ = request;
    // A relaunched copy closes the window whose handle came in the payload.
    if (request.relaunched && bridge.payload().window != 0) close_requesting_window(bridge.payload().window);
    return run_windows(language_error);
}

int zyapp::run_windows(const std::wstring& language_error) {
    const start_request request = request_;
    // A window shown alone sees, while it is built, the dialog mode of the word alone.
    if (request.first_window != first_window_kind::main)
        request_.dialog_mode = dialog_mode_of_word(request.command, portable_);
    std::unique_ptr<QWidget> window(create_first_window(request.first_window));
    request_.dialog_mode = request.dialog_mode;
    if (window && request.first_window == first_window_kind::main) main_window_ = window.get();

    if (window && request_.dialog_mode) centre_under_cursor(window.get());
    if (window) window->show();
    // A dialog may fix its size as it is shown: centred again at that size.
    if (window && request_.dialog_mode) centre_under_cursor(window.get());
    if (!language_error.empty())
        QMessageBox::warning(window.get(), QStringLiteral("Oblivar"), to_qstring(language_error), QMessageBox::Ok);
    if (!window) {
        // The request can't be carried out here: say why rather than show nothing, and end as
        // a request that failed.
        if (const wchar_t* key = missing_window_key(request.first_window))
            QMessageBox::warning(nullptr, QStringLiteral("Oblivar"), to_qstring(tr(key)), QMessageBox::Ok);
        // With no window the event loop never starts, and the run ends with code 1.
        return 1;
    }
    const int result = QApplication::exec();
    // The window is destroyed after the loop ends, and main_window_ is cleared so later calls find
    // no dangling window.
    window.reset();
    main_window_ = nullptr;
    return result;
}

// Returns false without touching exit_code when the word in bridge.command isn't headless;
// otherwise it handles the word and returns true.
bool zyapp::run_headless_command(const command_bridge& bridge, int& exit_code) {
    const uint32_t word = bridge.command;
    if (!is_headless_command(word)) return false;
    bool ok = false;
    switch (word) {
    case CMD_INSTALL_SHELL_EXTENSION:
        ok = install_shell_extension();
        break;
    case CMD_UNINSTALL:
    {
        ok = uninstall_shell_extension();
        // The stored page-file setting is only known once the settings are open; a copy without
        // a settings file has none, and an uninstall must not leave a new file behind.
        const int mode = portable_ ? settings_portable : settings_per_user;
        // set_page_file_clearing runs before "&& ok", so it runs even after a failed uninstall;
        // either failure makes ok false.
        if (settings::has_file(mode) && settings_.open(mode) && settings_.has_pagefile_state() &&
            !settings_.get_pagefile_state())
            ok = set_page_file_clearing(page_file_clear_off) && ok;
        break;
    }
    case CMD_UNINSTALL_SHELL_EXTENSION:
        ok = uninstall_shell_extension();
        break;
    case CMD_PAGE_FILE_CLEAR_OFF:
    case CMD_PAGE_FILE_CLEAR_NEXT:
    case CMD_PAGE_FILE_CLEAR_ALWAYS:
    {
        // The dialog that started this copy tells the user why a change failed.
        const int mode = word == CMD_PAGE_FILE_CLEAR_OFF    ? page_file_clear_off
                         : word == CMD_PAGE_FILE_CLEAR_NEXT ? page_file_clear_next
                                                            : page_file_clear_always;
        // These words return their exit code through the pointer passed to set_page_file_clearing,
        // not through ok.
        set_page_file_clearing(mode, &exit_code);
        return true;
    }
    default:
        break;
    }
    exit_code = ok ? 0 : 1;
    return true;
}

std::wstring zyapp::load_languages() {
    std::wstring folder;
    vandel::known_folder(vandel::folder_program, folder);
    // Language files are looked for in "zy-langs" beside the program folder, reached through
    // "../".
    return load_language_files(vandel::add_trailing_separator(folder + L"../" + L"zy-langs"), interlang::instance());
}

void zyapp::set_language(const std::wstring& code) {
    {
        // The update_scope ends with the block, so the language switch finishes before the
        // translator is put back.
        interlang::update_scope update(interlang::instance());
        interlang::instance().set_languages(code, L"en");
    }
    // The translator is created on the first call and removed and installed again on later ones.
    if (translator_)
        QCoreApplication::removeTranslator(translator_.get());
    else
        translator_ = std::make_unique<QInterlang>();
    QCoreApplication::installTranslator(translator_.get());
}

void zyapp::apply_settings() {
    // The language is reapplied only when it changed; the flags are cleared after the main window
    // has applied the settings.
    if (settings_.language_changed()) set_language(settings_.get_language());
    if (auto* hooks = dynamic_cast<main_window_hooks*>(main_window_)) hooks->apply_settings(false);
    settings_.clear_changed();
}

bool zyapp::relaunch_elevated(uint32_t action, uint32_t scheme_word, int speed, const std::wstring& paths) {
    // Only a copy at elevation_limited relaunches; the result is true only when launch returns 0.
    if (cached_elevation_type() != elevation_limited) return false;
    command_bridge bridge(L".tmp");
    command_payload payload;
    payload.data = paths;
    if (main_window_) {
        payload.window = static_cast<uint64_t>(main_window_->winId());
        // The window handle and saved geometry go with the relaunch so the new copy can close this
        // window.
        if (auto* hooks = dynamic_cast<main_window_hooks*>(main_window_)) hooks->save_geometry(true);
    }
    return bridge.launch(L"zyuac.exe", relaunch_word(action, scheme_word, speed, request_.dialog_mode), launch_open,
                         payload) == 0;
}

bool zyapp::close_for_deelevate() {
    // Only a relaunched copy closes, and it ends with exit_deelevate.
    if (!request_.relaunched) return false;
    QApplication::closeAllWindows();
    QCoreApplication::exit(exit_deelevate);
    return true;
}

void zyapp::raise_main_window() {
    if (!main_window_) return;
    // Only the minimized bit is cleared, so a maximized window stays maximized.
    main_window_->setWindowState(main_window_->windowState() & ~Qt::WindowMinimized);
    main_window_->activateWindow();
}

bool zyapp::offers_registry_features() const {
#ifdef _WIN32
    return !portable_;
#else
    return false;
#endif
}

bool zyapp::start_scheme(uint32_t& scheme) const { return scheme_of_field(request_.scheme_field, scheme); }

bool zyapp::start_speed(uint32_t& speed) const {
    // Speeds outside 1..100 return false and leave speed unchanged.
    if (request_.start_speed < 1 || request_.start_speed > 100) return false;
    speed = static_cast<uint32_t>(request_.start_speed);
    return true;
}

bool zyapp::start_verify(bool& verify) const {
    // Neither flag set returns false; when both are set, verify_on decides.
    if (!request_.verify_on && !request_.verify_off) return false;
    verify = request_.verify_on;
    return true;
}

}  // namespace olvex
