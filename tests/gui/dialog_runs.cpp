#include "tests/gui/dialog_runs.h"

#include "tests/gui/gui_test.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace oblivar::test {

QWidget* run_modally(QDialog& dialog, const std::function<void()>& end) {
    QWidget* focus = nullptr;
    QTimer::singleShot(0, &dialog, [&] {
        // As the window manager does with a window that opens (the offscreen platform only does
        // it for a window that was not the active one).
        QApplication::setActiveWindow(&dialog);
        wait_until([&] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == &dialog; });
        focus = QApplication::focusWidget();
        if (focus && focus->window() != &dialog) focus = nullptr;
        end();
        if (dialog.isVisible()) dialog.reject();
    });
    dialog.exec();
    return focus;
}

QString focus_name(const QWidget* focus) {
    for (const QWidget* w = focus; w; w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"))) return w->objectName();
    return QString();
}

}  // namespace oblivar::test
