#pragma once
// Runs of a kept dialog, as the program runs it: modally, again and again.
#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace oblivar::test {

// Runs dialog modally until end (called once the dialog has the keyboard) ends the run; a run
// that end left open is rejected. Returns what had the keyboard before end ran, null when
// nothing in the dialog got it.
QWidget* run_modally(QDialog& dialog, const std::function<void()>& end);

// The object name of a widget with the keyboard, or of the named widget it belongs to (an
// unnamed part of a named one); empty for null.
QString focus_name(const QWidget* focus);

}  // namespace oblivar::test
