#include "gui/shell/folder_browser.h"

#include "gui/shell/qt_text.h"
#include "vandel/files.h"
#include "vandel/folder_handle.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSettings>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace olvex {

namespace {

folder_browser& current_browser() {
    static folder_browser browser;
    return browser;
}

// The sub-folders of every folder a file dialog showed, as it first showed them: a sub-folder
// found there afterwards was made in the dialog. Told by id, so a folder renamed in the dialog
// is still the one it was.
class shown_folders {
public:
    void look_at(const QString& folder) {
        const std::wstring path = from_qstring(QDir::toNativeSeparators(folder));
        if (!path.empty() && !seen_.count(path)) seen_[path] = folder_ids(path);
    }
    void hand_new_ones_to_home_owner() const {
        for (const auto& [path, before] : seen_)
            for (const auto& [name, id] : sub_folders(path))
                if (!before.count(id)) vandel::hand_to_home_owner(vandel::add_trailing_separator(path) + name);
    }

private:
    using id = std::pair<uint64_t, uint64_t>;

    static std::vector<std::pair<std::wstring, id>> sub_folders(const std::wstring& path) {
        std::vector<std::pair<std::wstring, id>> out;
        vandel::folder_handle folder;
        std::vector<vandel::folder_entry> entries;
        if (!folder.open(path) || folder.list(entries) < 0) return out;
        for (const vandel::folder_entry& e : entries)
            if (e.info.kind == vandel::kind_folder && !e.info.reparse_point && e.info.id.known)
                out.emplace_back(e.name, id{e.info.id.volume, e.info.id.index});
        return out;
    }
    static std::set<id> folder_ids(const std::wstring& path) {
        std::set<id> ids;
        for (const auto& entry : sub_folders(path)) ids.insert(entry.second);
        return ids;
    }

    std::map<std::wstring, std::set<id>> seen_;
};

void hand_qt_dialog_state_to_home_owner() {
    // Where Qt's file dialogs keep their state: the user scope of "QtProject".
    const QSettings qt_dialogs(QSettings::UserScope, QStringLiteral("QtProject"));
    vandel::hand_to_home_owner(from_qstring(qt_dialogs.fileName()));
}

}  // namespace

QString browse_for_folder(QWidget* owner) {
    const folder_browser& browser = current_browser();
    return browser ? browser(owner) : system_browse_for_folder(owner);
}

void set_folder_browser(folder_browser browser) { current_browser() = std::move(browser); }

QStringList run_file_dialog(QWidget* parent, const std::function<void(QFileDialog&)>& setup) {
    QStringList chosen;
    shown_folders shown;
    {
        // Qt writes the dialogs' state as the dialog goes.
        QFileDialog dialog(parent);
        setup(dialog);
        const auto look = [&shown](const QString& folder) { shown.look_at(folder); };
        look(dialog.directory().absolutePath());
        QObject::connect(&dialog, &QFileDialog::directoryEntered, look);
        if (auto* model = dialog.findChild<QFileSystemModel*>())
            QObject::connect(model, &QFileSystemModel::rootPathChanged, look);
        if (dialog.exec() == QDialog::Accepted) chosen = dialog.selectedFiles();
    }
    shown.hand_new_ones_to_home_owner();
    hand_qt_dialog_state_to_home_owner();
    return chosen;
}

}  // namespace olvex
