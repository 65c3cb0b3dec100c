#include "gui/wipe/path_rules.h"

#include "gui/shell/qt_text.h"
#include "vandel/files.h"

#include <QFileInfo>

namespace olvex {

namespace {

QString slashed(const QString& path) { return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'); }

// Qt reads such a path as Windows does ("report." as "report"): its entry is asked of by its
// exact name instead.
bool exact_kind(const QString& path, int& kind) {
    if (!trimmed_by_system(path)) return false;
    kind = vandel::path_kind(from_qstring(chosen_path(path)));
    return true;
}

}  // namespace

QString clean_path(const QString& path) { return path.isEmpty() ? QString() : QDir::cleanPath(path); }

bool trimmed_by_system(const QString& path) {
    const std::wstring p = from_qstring(QDir::toNativeSeparators(path));
    return vandel::trim_names(p) != p;
}

bool is_folder_path(const QString& path) {
    const QString p = clean_path(path);
    int kind = 0;
    if (exact_kind(p, kind)) return kind == vandel::kind_folder;
    return !p.isEmpty() && QFileInfo(slashed(p)).isDir();
}

bool is_file_path(const QString& path) {
    const QString p = clean_path(path);
    int kind = 0;
    if (exact_kind(p, kind)) return kind == vandel::kind_file;
    // isFile() holds for regular files only (pipes, sockets and devices are "sequential").
    return !p.isEmpty() && QFileInfo(p).isFile();
}

bool is_drive_root(const QString& path) {
    const QString p = clean_path(path);
    if (p.isEmpty()) return false;
    const QString s = slashed(p);
    return QFileInfo(s).isDir() && s.count(QLatin1Char('/')) == 1;
}

bool is_hidden_path(const QString& path) {
    const QString p = clean_path(path);
    return !p.isEmpty() && QFileInfo(p).isHidden();
}

QDir::Filters model_filter(int options) {
    QDir::Filters f;
    if (options & list_folders) f |= QDir::Dirs | QDir::Drives;
    if (options & list_files) f |= QDir::Files;
    if (options & list_hidden) f |= QDir::Hidden;
    if (options & list_system) f |= QDir::System;
    if (!(options & list_dots)) f |= QDir::NoDotAndDotDot;
    if (!(options & list_links)) f |= QDir::NoSymLinks;
    if (options & list_readable) f |= QDir::Readable;
    if (options & list_writable) f |= QDir::Writable;
    if (options & list_executable) f |= QDir::Executable;
    return f;
}

QString chosen_path(const QString& listed) {
    return to_qstring(vandel::verbatim_path(from_qstring(QDir::toNativeSeparators(listed))));
}

bool selection_acceptable(const QStringList& paths, int mode) {
    if (paths.isEmpty() || (mode & (choose_folders | choose_files)) == 0) return false;
    for (const QString& p : paths) {
        if (is_drive_root(p)) return false;
        const bool folder = is_folder_path(p);
        if (folder ? !(mode & choose_folders) : !(is_file_path(p) && (mode & choose_files))) return false;
    }
    return true;
}

address_target address_folder(const QString& text, const QString& folder) {
#ifdef Q_OS_WIN
    // The system drops the blanks around a path itself.
    const QStringList tries{text.trimmed()};
#else
    const QStringList tries{text, text.trimmed()};
#endif
    address_target target;
    for (const QString& typed : tries) {
        if (typed.trimmed().isEmpty()) continue;
        QString path = typed;
        const std::wstring native = from_qstring(QDir::toNativeSeparators(typed));
        const bool as_written = vandel::has_long_path_prefix(native);
        if (as_written)
            // Qt reads such a path as another; its names are those of the plain one, taken as written.
            path = QDir::fromNativeSeparators(to_qstring(vandel::plain_path(native)));
        else if (QDir::isRelativePath(typed))
            path = QDir(folder.isEmpty() ? QDir::currentPath() : folder).filePath(typed);
        path = clean_path(path);
        const std::wstring system = from_qstring(QDir::toNativeSeparators(path));
        if (!as_written) {
            const std::wstring other = vandel::other_entry_as_written(system);
            if (!other.empty()) {
                target.two_entries = to_qstring(other);
                return target;
            }
            // Only the entry the system reads it as exists: that one.
            if (!is_folder_path(path)) path = clean_path(QDir::fromNativeSeparators(to_qstring(vandel::trim_names(system))));
        }
        if (!is_folder_path(path)) continue;
        // The listing can't show what a folder holds whose name, or the name of one above it, the
        // system trims: the highest such is shown selected in the folder that holds it.
        const QStringList names = path.split(QLatin1Char('/'));
        QString above = names.first();
        for (int i = 1; i < names.size(); ++i) {
            above += QLatin1Char('/') + names.at(i);
            if (!trimmed_by_system(above)) continue;
            target.entry = above;
            target.folder = QFileInfo(above).path();
            return target;
        }
        target.folder = path;
        return target;
    }
    return target;
}

QString parent_folder(const QString& folder) {
    QDir dir(folder);
    if (folder.isEmpty() || is_drive_root(folder) || !dir.cdUp()) return QString();
    const QString parent = dir.canonicalPath();
    return parent.endsWith(QLatin1Char('.')) ? QString() : parent;
}

void path_history::add(const QString& folder) {
    if (!entries_.isEmpty() && entries_.at(index_) == folder) return;
    while (entries_.size() > index_ + 1) entries_.removeLast();
    entries_.append(folder);
    index_ = entries_.size() - 1;
}

bool path_history::back() {
    if (!can_back()) return false;
    --index_;
    return true;
}

bool path_history::forward() {
    if (!can_forward()) return false;
    ++index_;
    return true;
}

void path_history::clear() {
    entries_.clear();
    index_ = 0;
}

}  // namespace olvex
