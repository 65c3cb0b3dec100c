#include "gui/shell/dialog_focus.h"

#include <QEvent>
#include <QWidget>

namespace olvex {

namespace {

class forget_focus_on_hide : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A minimised window comes back as it was left: the system hides it, not the program.
        if (watched == parent() && event->type() == QEvent::Hide && !event->spontaneous())
            if (QWidget* focus = static_cast<QWidget*>(watched)->focusWidget()) focus->clearFocus();
        return false;
    }
};

}  // namespace

void focus_first_widget_on_each_showing(QWidget* window) { window->installEventFilter(new forget_focus_on_hide(window)); }

}  // namespace olvex
