// POSIX side of folder_browser: Qt's own folder chooser.
#include "gui/shell/folder_browser.h"

#include "gui/shell/qt_text.h"
#include "services/interlang.h"

#include <QFileDialog>

namespace olvex {

QString system_browse_for_folder(QWidget* owner) {
    const QString folder = QFileDialog::getExistingDirectory(owner, to_qstring(tr(L"DIALOG_BROWSE_FOLDER_TITLE")));
    hand_qt_dialog_state_to_home_owner();
    return folder;
}

}  // namespace olvex
