#pragma once
// A window that is kept and shown again remembers the widget that last had the keyboard, and Qt
// gives it the keyboard again on the next showing: after a click on OK that is OK, or, when the
// window greys OK as it opens, the button after it (Cancel, which Enter then presses).
class QWidget;

namespace olvex {

// Makes every showing of window give the keyboard where its first showing gives it (the first
// widget in its tab order that takes it); focus set in code between showings is kept.
void focus_first_widget_on_each_showing(QWidget* window);

}  // namespace olvex
