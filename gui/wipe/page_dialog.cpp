/*
 * Lets the user pick one of three page-file clearing modes by radio button and apply it, either in
 * this process or, for a limited administrator, through an elevated copy started with the mode's
 * command word. load_state takes the registry's current mode as both the loaded and the chosen
 * mode. Each radio click recomputes the chosen mode and enables Apply only when it differs from
 * the loaded one. Apply writes the mode, reports the outcome, may offer to power off, and then
 * reloads, so the radios show what the registry holds afterwards.
 */
#include "gui/wipe/page_dialog.h"

#include "gui/shell/dialog_focus.h"
#include "gui/shell/message_dialog.h"
#include "gui/shell/qt_text.h"
#include "gui/shell/web_pages.h"
#include "gui/shell/zyapp.h"
#include "gui/wipe/harm_question.h"
#include "gui/wipe/page_file.h"
#include "services/command_bridge.h"
#include "services/session.h"
#include "ui_page_dialog.h"

#include <QLayout>
#include <QMessageBox>

#include <algorithm>

#include <exception>

namespace olvex {

namespace {

const int design_width = 468;

// The text that says why a change failed.
const wchar_t* failure_key(int why) {
    // Every reason without its own text, page_file_failed included, shares the general failure
    // text.
    switch (why) {
    case page_file_no_rights: return L"PAGE_NO_RIGHTS_MSG";
    case page_file_no_setting: return L"PAGE_NO_SETTING_MSG";
    default: return L"PAGE_FAILED_MSG";
    }
}

}  // namespace

uint32_t page_file_command_word(int mode) {
    // Any mode other than always or next, an out-of-range value included, maps to the command that
    // switches clearing off.
    switch (mode) {
    case page_file_clear_always:
        return CMD_PAGE_FILE_CLEAR_ALWAYS;
    case page_file_clear_next:
        return CMD_PAGE_FILE_CLEAR_NEXT;
    default:
        return CMD_PAGE_FILE_CLEAR_OFF;
    }
}

PageDialog::PageDialog(QWidget* parent)
    : QDialog(parent, Qt::WindowCloseButtonHint), ui_(std::make_unique<Ui::pagefile_form>()) {
    ui_->setupUi(this);
    focus_first_widget_on_each_showing(this);
    // Without a parent the dialog stands alone, so it takes the program's icon here and the
    // program's title in showEvent.
    setWindowIcon(QIcon(parent ? QStringLiteral(":/main/menu_page.png") : QStringLiteral(":/main/zyicon.png")));
    ui_->apply_btn->setIcon(QIcon(QStringLiteral(":/main/menu_shield.png")));
}

PageDialog::~PageDialog() = default;

void PageDialog::showEvent(QShowEvent* event) {
    ui_->retranslateUi(this);
    // Fixed at the size the texts need at the form's width: the wrapped descriptions take the
    // height their lines need there.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The limits lifted above let the layout measure the retranslated texts afresh instead of
    // reporting the size fixed at the previous showing.
    layout()->activate();
    const int width = std::max(sizeHint().width(), design_width);
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    // The height is never below the size hint, even when the height-for-width answer comes out
    // smaller.
    setFixedSize(width, std::max(height, sizeHint().height()));
    if (parentWidget())
        centre_on_parent(this);
    else
        setWindowTitle(QStringLiteral("Oblivar"));
    // The state is read on every showing, so a change made while the dialog was hidden is picked
    // up.
    load_state();
    QDialog::showEvent(event);
}

void PageDialog::load_state() {
    loaded_state_ = chosen_mode_ = page_file_clearing_state();
    // The array's order must follow the mode numbers: off, next, always.
    QRadioButton* radio[] = {ui_->disabled_rad, ui_->once_rad, ui_->always_rad};
    radio[loaded_state_]->setChecked(true);
    ui_->pending_lab->clear();
    ui_->apply_btn->setEnabled(false);
}

void PageDialog::update_pending() {
    chosen_mode_ = ui_->once_rad->isChecked()     ? page_file_clear_next
                   : ui_->always_rad->isChecked() ? page_file_clear_always
                                                  : page_file_clear_off;
    const bool pending = chosen_mode_ != loaded_state_;
    ui_->pending_lab->setText(pending ? qtr(L"PAGE_PENDING_LAB") : QString());
    ui_->apply_btn->setEnabled(pending);
}

void PageDialog::on_once_rad_clicked() { update_pending(); }

void PageDialog::on_always_rad_clicked() { update_pending(); }

void PageDialog::on_disabled_rad_clicked() { update_pending(); }

int PageDialog::apply_mode() {
    // Any elevation other than limited writes in this process; why starts as page_file_failed and
    // receives the writer's reason.
    if (cached_elevation_type() != elevation_limited) {
        int why = page_file_failed;
        set_page_file_clearing(chosen_mode_, &why);
        return why;
    }
    command_bridge bridge(L".tmp");
    const int code = bridge.launch(L"zygui.exe", page_file_command_word(chosen_mode_), launch_runas_wait, command_payload{});
    // A copy that did not run with administrator rights was refused them (or could not start).
    if (code == -1) return page_file_no_rights;
    // An exit code within page_file_done..page_file_no_rights passes through as the copy's own
    // reason; any other code becomes page_file_failed.
    return code >= page_file_done && code <= page_file_no_rights ? code : page_file_failed;
}

void PageDialog::on_apply_btn_clicked() {
    // Apply with nothing pending only refreshes from the registry.
    if (chosen_mode_ == loaded_state_) {
        load_state();
        return;
    }
    try {
        const int why = apply_mode();
        if (why == page_file_done) {
            settings& s = zyapp::instance().settings();
            // What the user had before the program first changed it, for the uninstall.
            if (!s.has_pagefile_state()) s.set_pagefile_state(loaded_state_ == page_file_clear_always);
            QString message = qtr(L"PAGE_SUCCESS_MSG");
            if (chosen_mode_ != page_file_clear_off) message += QStringLiteral("\n\n") + qtr(L"PAGE_SHUTDOWN_MSG");
            // The power-off question is asked only when clearing goes from off to on; a change
            // between next and always only informs.
            if (chosen_mode_ != page_file_clear_off && loaded_state_ == page_file_clear_off) {
                message += QStringLiteral("\n\n") + qtr(L"PAGE_SHUTDOWN_QUESTION");
                if (ask_before_harm(this, QMessageBox::Question, qtr(L"MISC_SUCCESS_TEXT"), message, QMessageBox::Yes,
                                    QMessageBox::No)) {
                    end_session(session_power_off, false);
                    // The dialog closes only after the power-off request; answering No leaves it
                    // open.
                    close();
                }
            } else {
                QMessageBox::information(this, qtr(L"MISC_SUCCESS_TEXT"), message, QMessageBox::Ok);
            }
        } else {
            QMessageBox::critical(this, qtr(L"MISC_FAILED_TEXT"), qtr(failure_key(why)), QMessageBox::Ok);
        }
    } catch (const std::exception&) {
    }
    // Every apply, successful, failed or thrown, ends by reading the registry back, so the radios
    // show what was stored and Apply is disabled again.
    load_state();
}

void PageDialog::on_close_btn_clicked() { close(); }

void PageDialog::on_help_btn_clicked() {
    open_web_page(web_page::page_file_help);
}

}  // namespace olvex
