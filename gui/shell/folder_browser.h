#pragma once
// The system's folder chooser, behind a provider that tests replace (no chooser may open in a
// test).
#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;
class QWidget;

namespace olvex {

// Returns the folder the user chose in the system's chooser, owned by owner (may be null); empty
// when cancelled or when the choice has no file-system path.
QString browse_for_folder(QWidget* owner);

using folder_browser = std::function<QString(QWidget* owner)>;
// Replaces the chooser for the whole process; an empty function restores the system's.
void set_folder_browser(folder_browser browser);

// The system's own chooser (one body per OS).
QString system_browse_for_folder(QWidget* owner);

// Runs one of Qt's file dialogs, set up by setup, and returns the paths chosen in it (none when
// cancelled). What it made in a home belongs to the home's owner afterwards, like all the
// program makes there (vandel::hand_to_home_owner): the folders its "Create New Folder" made,
// under the names they ended with, also when the dialog was cancelled; and the file in which Qt
// keeps the dialogs' state (QtProject.conf), with a folder made for it.
QStringList run_file_dialog(QWidget* parent, const std::function<void(QFileDialog&)>& setup);

}  // namespace olvex
