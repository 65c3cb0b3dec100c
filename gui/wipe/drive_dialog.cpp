/*
 * Runs the drive picker. Each showing clears the list, and after 300 ms fills it from drive_items
 * using the rules the set_option calls chose; a two-second timer then refills it only when the
 * listed entries differ. Ticks live on the list items, keyed by the identifier stored in
 * Qt::UserRole, and OK re-checks the list before copying them into result(). The option and text
 * setters must be called before exec_with_text, which ZyDrives::exec_by_type does for each job
 * kind.
 */
#include "gui/wipe/drive_dialog.h"

#include "gui/shell/dialog_focus.h"
#include "gui/shell/message_dialog.h"
#include "gui/shell/qt_text.h"
#include "services/interlang.h"
#include "services/session.h"
#include "ui_drive_dialog.h"

#include <QActionGroup>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace olvex {

namespace {

// Only Windows builds the helper that restarts the program elevated.
#ifdef _WIN32
constexpr bool elevation_offered = true;
#else
constexpr bool elevation_offered = false;
#endif

// Translates a key of the language table into the QString the widgets take.
QString key_text(const wchar_t* key) { return to_qstring(tr(key)); }

}  // namespace

// The texts set in the constructor are defaults that set_text may replace before the dialog runs.
DriveDialog::DriveDialog(QWidget* parent, const QIcon& icon)
    : QDialog(parent, Qt::WindowCloseButtonHint), ui_(std::make_unique<Ui::drive_form>()) {
    ui_->setupUi(this);
    // The form's own minimum is recorded before anything resizes the dialog; showEvent later
    // widens it to the layout's minimum.
    form_minimum_ = minimumSize();
    focus_first_widget_on_each_showing(this);
    setWindowIcon(icon);
    // The option check box stays hidden until a caller shows it with set_option_visible.
    ui_->option_chk->hide();
    ui_->list_widget->setSpacing(3);
    context_menu_ = new QMenu(this);
    // Checking one view action unchecks the other. The same two actions serve the view button's
    // menu and the list's context menu.
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    group->addAction(ui_->small_icons_action);
    group->addAction(ui_->large_icons_action);
    context_menu_->addAction(ui_->small_icons_action);
    context_menu_->addAction(ui_->large_icons_action);
    ui_->view_btn->setMenu(context_menu_);
    ui_->list_widget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_->list_widget, &QWidget::customContextMenuRequested, this, &DriveDialog::context_menu_requested);
    // An empty list says why in its own place, rather than stay a blank box.
    empty_label_ = new QLabel(ui_->list_widget->viewport());
    empty_label_->setObjectName(QStringLiteral("empty_label"));
    empty_label_->setAlignment(Qt::AlignCenter);
    empty_label_->setWordWrap(true);
    empty_label_->setMargin(12);
    empty_label_->hide();
    // The layout sits in the viewport, so the label fills the list's visible area and stays
    // centred when the list resizes.
    auto* empty_layout = new QVBoxLayout(ui_->list_widget->viewport());
    empty_layout->addWidget(empty_label_);
    drive_text_ = tr("DRIVE", "DDLG_DRIVE_TEXT");
    volumes_text_ = tr("Volumes", "DDLG_VOLUMES_TEXT");
    none_text_ = tr("NONE", "DDLG_NONE_TEXT");
    empty_text_ = tr("Empty", "DDLG_EMPTY_TEXT");
    wait_text_ = tr("Please wait...", "DDLG_WAIT_TEXT");
    // The dialog is at least 350 by 375, or larger when the form's size hint asks for it.
    resize(sizeHint().expandedTo(QSize(350, 375)));
    // Starts from an empty list, with OK enabled only if ok_always_ is set.
    clear_list();
}

DriveDialog::~DriveDialog() = default;

// The title is only saved here; the dialog shows the wait text until kill_wait restores the title
// after the first fill. list_type_ must be set before exec, because the delayed fill started by
// showEvent reads it.
bool DriveDialog::exec_with_text(int type, const QString& title, const QString& header) {
    saved_title_ = title;
    setWindowTitle(wait_text_);
    ui_->hdr_label->setText(header);
    list_type_ = type;
    return exec() == QDialog::Accepted;
}

// The base versions allow every tick. A subclass can veto single ticks, or the All button, by
// overriding them.
bool DriveDialog::may_check(QListWidgetItem*) { return true; }

bool DriveDialog::may_check_all() { return true; }

bool DriveDialog::option_checked() const { return ui_->option_chk->isChecked(); }
void DriveDialog::set_option_enabled(bool enabled) { ui_->option_chk->setEnabled(enabled); }
void DriveDialog::set_option_icon(const QIcon& icon) { ui_->option_chk->setIcon(icon); }
void DriveDialog::set_option_checked(bool checked) { ui_->option_chk->setChecked(checked); }
void DriveDialog::set_option_visible(bool visible) { ui_->option_chk->setVisible(visible); }

// The engine texts are copied into drive_rules on each fill, so a change shows at the next
// rebuild. The option texts go straight to the check box. Unknown indexes are ignored.
void DriveDialog::set_text(int index, const QString& text) {
    switch (index) {
    case text_drive: drive_text_ = text; break;
    case text_volumes: volumes_text_ = text; break;
    case text_none: none_text_ = text; break;
    case text_empty: empty_text_ = text; break;
    case text_option: ui_->option_chk->setText(text); break;
    case text_option_hint: ui_->option_chk->setToolTip(text); break;
    case text_wait: wait_text_ = text; break;
    default: break;
    }
}

// The three selectability flags take effect at the next fill, through drive_rules. The two
// appearance options act on the widget at once.
void DriveDialog::set_option(int index, bool value) {
    switch (index) {
    case option_ok_always: ok_always_ = value; break;
    case option_system_selectable: system_selectable_ = value; break;
    case option_optical_selectable: optical_selectable_ = value; break;
    case option_empty_bins_selectable: empty_bins_selectable_ = value; break;
    case option_alternating_rows: ui_->list_widget->setAlternatingRowColors(value); break;
    case option_word_wrap: ui_->list_widget->setWordWrap(value); break;
    default: break;
    }
}

// A forced refresh sizes the icons, rebuilds unconditionally and syncs the view actions. It shows
// the view button only when some entry has an icon and the small size is positive and below the
// large one. The timer starts once only; hideEvent resets its id so the next showing starts a new
// one.
void DriveDialog::refresh(bool force) {
    if (force) apply_icon_size();
    fill(force);
    if (!force) return;
    ui_->large_icons_action->setChecked(large_view_);
    ui_->small_icons_action->setChecked(!large_view_);
    ui_->view_btn->setVisible(has_icons_ && small_size_ > 0 && small_size_ < large_size_);
    if (list_type_ != drive_list_none && refresh_timer_ == 0) refresh_timer_ = startTimer(2000, Qt::CoarseTimer);
}

void DriveDialog::apply_icon_size() {
    // The large view takes the larger of the two sizes, so it never drops below the small one;
    // e.g. small 32 and large 64 give 64 and 32. A size of 0 or less falls back to 32.
    int size = large_view_ ? std::max(small_size_, large_size_) : small_size_;
    if (size <= 0) size = 32;
    ui_->list_widget->setIconSize(QSize(size, size));
}

// The rules are built from the current flags and texts, so earlier set_option and set_text calls
// apply here.
bool DriveDialog::fill(bool force, const QStringList& ticked) {
    std::vector<drive_item> items;
    try {
        drive_rules rules;
        rules.system_selectable = system_selectable_;
        rules.optical_selectable = optical_selectable_;
        rules.empty_bins_selectable = empty_bins_selectable_;
        rules.large_view = large_view_;
        rules.drive_text = from_qstring(drive_text_);
        rules.volumes_text = from_qstring(volumes_text_);
        rules.none_text = from_qstring(none_text_);
        rules.empty_text = from_qstring(empty_text_);
        items = drive_items(list_type_, rules);
    } catch (const std::exception&) {
        return false;  // the list stays as it was
    }
    // Comparing with shown_, the entries as last listed, is what lets the two-second timer leave
    // the user's ticks alone while nothing changes.
    if (!force && items == shown_) return false;
    // A rebuild starts from clear_list, which also empties result_ and resets OK. Only identifiers
    // named in ticked are ticked again, and only on enabled entries, so an unforced rebuild drops
    // every tick.
    clear_list();
    for (const drive_item& item : items) add_item(item, item.enabled && ticked.contains(to_qstring(item.data)));
    shown_ = std::move(items);
    if (!keep_size_) fit_width();
    show_empty_text();
    update_ok();
    return true;
}

void DriveDialog::show_empty_text() {
    // A text is looked up only for an empty list. A null key from empty_list_key means no text,
    // which hides the label.
    const wchar_t* key = ui_->list_widget->count() == 0 ? empty_list_key(list_type_, cached_elevation_type()) : nullptr;
    empty_label_->setText(key ? key_text(key) : QString());
    empty_label_->setVisible(key != nullptr);
}

// Returns the identifiers of the ticked items in list order, read from Qt::UserRole where add_item
// stored them.
QStringList DriveDialog::ticked() const {
    QStringList ids;
    for (int i = 0; i < ui_->list_widget->count(); ++i) {
        const QListWidgetItem* item = ui_->list_widget->item(i);
        if (item->checkState() == Qt::Checked) ids.append(item->data(Qt::UserRole).toString());
    }
    return ids;
}

void DriveDialog::switch_view(bool large) {
    if (large == large_view_) return;
    // A tick belongs to the entry as last listed: an entry that changed since loses its tick here
    // as on any refresh, before the rest are carried over by identifier.
    if (list_type_ != drive_list_none) fill(false);
    // The ticks are captured after that refresh, so only ticks on unchanged entries are carried
    // over.
    const QStringList keep = ticked();
    large_view_ = large;
    apply_icon_size();
    // The user's size stays: a view the user chose is no reason to widen the dialog.
    keep_size_ = true;
    // keep_size_ is cleared right after the rebuild, so later refreshes may widen the dialog
    // again.
    const bool rebuilt = fill(true, keep);
    keep_size_ = false;
    if (!rebuilt) {
        // The engine failed to list: the list stays, in the view it was in.
        large_view_ = !large;
        apply_icon_size();
    }
    // The actions are synced in either case, so after a failed switch the checked action again
    // matches the view that stayed.
    ui_->large_icons_action->setChecked(large_view_);
    ui_->small_icons_action->setChecked(!large_view_);
}

void DriveDialog::fit_width() {
    // Long mount points and labels: widen the dialog (within the screen) rather than hide them.
    QListWidget* list = ui_->list_widget;
    // There is nothing to fit in an empty list, and a hidden dialog is not resized.
    if (list->count() == 0 || !isVisible()) return;
    // The needed width is the widest row plus both frame edges, spacing on both sides and a
    // vertical scroll bar. E.g. a list 330 wide that needs 400 gives extra 70, so a 350-wide
    // dialog asks for 420, capped at nine tenths of the available screen width (1728 on a
    // 1920-wide screen).
    const int needed = list->sizeHintForColumn(0) + 2 * list->frameWidth() + 2 * list->spacing() +
                       list->verticalScrollBar()->sizeHint().width();
    const int extra = needed - list->width();
    if (extra <= 0) return;
    const QScreen* on = screen();
    const int most = on ? on->availableGeometry().width() * 9 / 10 : width() + extra;
    const int wanted = std::min(width() + extra, most);
    // The cap can fall below the current width; this step never shrinks the dialog.
    if (wanted <= width()) return;
    // Keeping the centre makes the dialog grow equally on both sides.
    const QPoint centre = geometry().center();
    resize(wanted, height());
    move(centre - rect().center());
}

void DriveDialog::add_item(const drive_item& entry, bool checked) {
    QIcon icon(to_qstring(entry.icon));
    // The system's own volume or device is greyed, but its mark stays in colour.
    if (entry.system && !icon.isNull())
        for (const QSize& size : icon.availableSizes()) icon.addPixmap(icon.pixmap(size), QIcon::Disabled);
    // System entries get system_item_type, so they can be told apart by the item's type().
    auto* item = new QListWidgetItem(icon, to_qstring(entry.text), nullptr,
                                     entry.system ? system_item_type : QListWidgetItem::Type);
    // Every item is checkable, but without Qt::ItemIsEnabled the user can't toggle a disabled
    // entry, and the All and None buttons skip it.
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    if (entry.enabled) flags |= Qt::ItemIsEnabled;
    item->setFlags(flags);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    item->setData(Qt::UserRole, to_qstring(entry.data));
    ui_->list_widget->addItem(item);
    if (!icon.isNull()) has_icons_ = true;
}

// Clearing result_ here means a rebuilt list never hands on identifiers from before the rebuild.
// OK stays enabled only when ok_always_ is set.
void DriveDialog::clear_list() {
    has_icons_ = false;
    empty_label_->hide();
    ui_->list_widget->clear();
    shown_.clear();
    result_.clear();
    ui_->ok_btn->setEnabled(ok_always_);
}

void DriveDialog::update_ok() {
    bool any = false;
    // The loop stops at the first ticked item.
    for (int i = 0; i < ui_->list_widget->count() && !any; ++i)
        any = ui_->list_widget->item(i)->checkState() == Qt::Checked;
    ui_->ok_btn->setEnabled(ok_always_ || any);
}

void DriveDialog::showEvent(QShowEvent* event) {
    // A check box can't wrap its label, which is as long as the run and its language make it:
    // the form's minimum keeps the list usable, the layout's keeps every label whole.
    setMinimumSize(form_minimum_.expandedTo(layout()->totalMinimumSize()));
    centre_on_parent(this);
    setCursor(Qt::WaitCursor);
    QDialog::showEvent(event);
    // Each showing starts empty, so a reopened dialog never offers the previous run's entries. The
    // engine is asked only when the timer fires, and the wait cursor is set meanwhile.
    clear_list();
    QTimer::singleShot(300, this, &DriveDialog::on_show_timer);
}

void DriveDialog::hideEvent(QHideEvent* event) {
    // Resetting the id to 0 lets refresh(true) start a new timer on the next showing, and keeps
    // timerEvent from matching a stale id.
    if (refresh_timer_ != 0) killTimer(refresh_timer_);
    refresh_timer_ = 0;
    QDialog::hideEvent(event);
}

void DriveDialog::timerEvent(QTimerEvent* event) {
    // Only the running refresh timer triggers an unforced fill; every other timer goes to QDialog.
    if (event->timerId() == refresh_timer_ && refresh_timer_ != 0) {
        fill(false);
        return;
    }
    QDialog::timerEvent(event);
}

void DriveDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi may reset the window title from the form, so the current title (the wait
        // text or the caller's title) is put back.
        const QString title = windowTitle();
        ui_->retranslateUi(this);
        setWindowTitle(title);
    }
    QDialog::changeEvent(event);
}

void DriveDialog::on_show_timer() {
    // A run that ended before the list was due starts no refresh.
    if (!isVisible()) return;
    refresh(true);
    // The wait cursor and the wait title stay for another 500 ms after the first fill.
    QTimer::singleShot(500, this, &DriveDialog::kill_wait);
}

void DriveDialog::kill_wait() {
    setCursor(Qt::ArrowCursor);
    setWindowTitle(saved_title_);
}

// Each newly ticked item fires itemChanged, so may_check is still asked for every item and OK is
// updated.
void DriveDialog::on_all_btn_clicked() {
    if (!may_check_all()) return;
    for (int i = 0; i < ui_->list_widget->count(); ++i) {
        QListWidgetItem* item = ui_->list_widget->item(i);
        if (item->flags() & Qt::ItemIsEnabled) item->setCheckState(Qt::Checked);
    }
}

// Disabled entries are skipped. add_item never ticks them, so none is left ticked.
void DriveDialog::on_none_btn_clicked() {
    for (int i = 0; i < ui_->list_widget->count(); ++i) {
        QListWidgetItem* item = ui_->list_widget->item(i);
        if (item->flags() & Qt::ItemIsEnabled) item->setCheckState(Qt::Unchecked);
    }
}

void DriveDialog::on_ok_btn_clicked() {
    // What was ticked must still be what is there: a medium swapped since the last refresh
    // rebuilds the list (unticked) instead of handing on an identifier that now names another.
    if (list_type_ != drive_list_none && fill(false)) return;
    result_.clear();
    for (int i = 0; i < ui_->list_widget->count(); ++i) {
        const QListWidgetItem* item = ui_->list_widget->item(i);
        if (item->checkState() == Qt::Checked) result_.append(item->data(Qt::UserRole).toString());
    }
    // With nothing ticked and OK not always allowed, the dialog stays open.
    if (result_.isEmpty() && !ok_always_) return;
    accept();
}

void DriveDialog::on_cancel_btn_clicked() { reject(); }

void DriveDialog::on_view_btn_clicked() { switch_view(!large_view_); }

void DriveDialog::on_small_icons_action_triggered() { switch_view(false); }

void DriveDialog::on_large_icons_action_triggered() { switch_view(true); }

// Unticking a vetoed item fires itemChanged again, and that nested call updates OK, so this one
// just returns.
void DriveDialog::on_list_widget_itemChanged(QListWidgetItem* item) {
    if (item->checkState() == Qt::Checked && !may_check(item)) {
        item->setCheckState(Qt::Unchecked);
        return;
    }
    update_ok();
}

// The requested position is ignored; the view menu opens at the cursor.
void DriveDialog::context_menu_requested(const QPoint&) { context_menu_->exec(QCursor::pos()); }

// Uses the program's icon and alternating row colours.
ZyDrives::ZyDrives(QWidget* parent) : DriveDialog(parent, QIcon(QStringLiteral(":/main/zyicon.png"))) {
    set_option(option_alternating_rows, true);
}

// The engine texts are read from the language table again on each run, so a language chosen since
// construction applies.
bool ZyDrives::exec_by_type(int type, const QString& option_text, const QString& title, const QString& header) {
    if (type != drive_list_none) {
        set_text(text_drive, key_text(L"DDLG_DRIVE_TEXT"));
        set_text(text_volumes, key_text(L"DDLG_VOLUMES_TEXT"));
        set_text(text_none, key_text(L"DDLG_NONE_TEXT"));
        set_text(text_empty, key_text(L"DDLG_EMPTY_TEXT"));
        set_text(text_wait, key_text(L"DDLG_WAIT_TEXT"));
    }
    // The option box is shown and reset to unchecked, enabled and without an icon only when a text
    // is given. Otherwise it stays hidden, except for recycle bins.
    set_option_visible(!option_text.isEmpty());
    if (!option_text.isEmpty()) {
        set_option_checked(false);
        set_option_enabled(true);
        set_text(text_option, option_text);
        set_option_icon(QIcon());
    }
    switch (type) {
    case drive_list_volumes:
        // Optical media can't be chosen for a volume or device job.
        set_option(option_optical_selectable, false);
        return exec_with_text(type, key_text(L"DDLG_VOLUME_TITLE"), key_text(L"DDLG_VOLUME_HDR"));
    case drive_list_devices:
        set_option(option_optical_selectable, false);
        return exec_with_text(type, key_text(L"DDLG_DEVICE_TITLE"), key_text(L"DDLG_DEVICE_HDR"));
    case drive_list_bins: {
        // From the cached elevation type and whether this build offers elevation, elevation_choice
        // decides whether the box shows, can be changed and starts ticked. Its visibility
        // overrides the one set above.
        const option_box box = elevation_choice(cached_elevation_type(), elevation_offered);
        set_option_visible(box.visible);
        // A caller's option text takes precedence over the administrator text.
        if (option_text.isEmpty()) set_text(text_option, key_text(L"DDLG_ADMIN_TEXT"));
        set_option(option_optical_selectable, false);
        set_option(option_empty_bins_selectable, false);
        set_option_icon(QIcon(QStringLiteral(":/main/menu_shield.png")));
        set_option_enabled(box.enabled);
        set_option_checked(box.checked);
        return exec_with_text(type, key_text(L"DDLG_TRASH_TITLE"), key_text(L"DDLG_TRASH_HDR"));
    }
    default:
        // Other types keep the caller's title and header.
        return exec_with_text(type, title, header);
    }
}

}  // namespace olvex
