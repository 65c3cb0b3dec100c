// POSIX side of folder_browser: Qt's own folder chooser.
#include "gui/shell/folder_browser.h"

#include "gui/shell/qt_text.h"
#include "services/interlang.h"

#include <QFileDialog>

namespace olvex {

// Opens a directory-only chooser titled with the DIALOG_BROWSE_FOLDER_TITLE translation, set up
// through the lambda, and returns the first entry of run_file_dialog's result through value(0).
QString system_browse_for_folder(QWidget* owner) {
    return run_file_dialog(owner, [](QFileDialog& dialog) {
               dialog.setWindowTitle(to_qstring(tr(L"DIALOG_BROWSE_FOLDER_TITLE")));
               dialog.setFileMode(QFileDialog::Directory);
               dialog.setOption(QFileDialog::ShowDirsOnly);
           })
        .value(0);
}

}  // namespace olvex
