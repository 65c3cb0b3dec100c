#include "gui/shell/folder_browser.h"

#include "gui/shell/qt_text.h"
#include "vandel/files.h"

#include <QSettings>

#include <utility>

namespace olvex {

namespace {

folder_browser& current_browser() {
    static folder_browser browser;
    return browser;
}

}  // namespace

QString browse_for_folder(QWidget* owner) {
    const folder_browser& browser = current_browser();
    return browser ? browser(owner) : system_browse_for_folder(owner);
}

void set_folder_browser(folder_browser browser) { current_browser() = std::move(browser); }

void hand_qt_dialog_state_to_home_owner() {
    // Where Qt's file dialogs keep their state: the user scope of "QtProject".
    const QSettings qt_dialogs(QSettings::UserScope, QStringLiteral("QtProject"));
    vandel::hand_to_home_owner(from_qstring(qt_dialogs.fileName()));
}

}  // namespace olvex
