/*
 * Extends Qt's file-system model in data(). For a path that trimmed_by_system flags, the display
 * and decoration values come from the library's own read of that path. Every other path keeps Qt's
 * values, except that a file's size is written with vandel::format_bytes. size_column_width gives
 * views the width that this size text needs.
 */
#include "gui/wipe/file_size_model.h"

#include "gui/shell/qt_text.h"
#include "gui/wipe/path_rules.h"
#include "vandel/files.h"
#include "vandel/version.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileIconProvider>
#include <QFontMetrics>
#include <QLocale>

#include <algorithm>

namespace olvex {

namespace {

// These follow QFileSystemModel's column order: name, size, type, date modified.
enum : int { name_column = 0, size_column = 1, type_column = 2, time_column = 3 };

QString size_text(uint64_t bytes) { return to_qstring(vandel::format_bytes<std::wstring>(bytes)); }

// The type the icon provider gives a file that it can read: by the suffix of its name.
QString file_type(const QString& name) {
    // E.g. "notes.txt" gives "txt File", while a name with no suffix or ending in a dot gives
    // "File". The QFileDialog context lets installed Qt translations apply.
    const QString suffix = QFileInfo(name).suffix();
    return suffix.isEmpty() ? QCoreApplication::translate("QFileDialog", "File")
                            : QCoreApplication::translate("QFileDialog", "%1 File").arg(suffix);
}

}  // namespace

bool FileSizeModel::exact(const QString& path, exact_entry& entry) const {
    if (!trimmed_by_system(path)) return false;
    // The struct keyword is needed because vandel::file_info also names the function called next.
    struct vandel::file_info info;
    vandel::file_info(from_qstring(chosen_path(path)), info);
    entry.kind = static_cast<int>(info.kind);
    entry.size = info.size;
    entry.time = info.write_time;
    if (entry.kind == vandel::kind_folder)
        // What the provider calls every folder (a home is never a drive, which it names otherwise).
        entry.type = iconProvider()->type(QFileInfo(QDir::homePath()));
    else if (entry.kind == vandel::kind_file)
        entry.type = file_type(QFileInfo(path).fileName());
    return true;
}

QVariant FileSizeModel::exact_data(const QModelIndex& index, const exact_entry& entry, int role) const {
    // A kind other than folder or file gets the file icon, no size and an empty type.
    const bool folder = entry.kind == vandel::kind_folder, file = entry.kind == vandel::kind_file;
    if (role == Qt::DecorationRole)
        return index.column() == name_column
                   ? QVariant(iconProvider()->icon(folder ? QFileIconProvider::Folder : QFileIconProvider::File))
                   : QVariant();
    switch (index.column()) {
    case size_column: return file ? size_text(entry.size) : QString();
    case type_column: return entry.type;
    case time_column:
        // A time of -1, the default, shows as blank. Otherwise the seconds since the epoch are
        // shown in the system locale's short format.
        return entry.time == -1 ? QString()
                                : QLocale::system().toString(QDateTime::fromSecsSinceEpoch(entry.time), QLocale::ShortFormat);
    default: return QFileSystemModel::data(index, role);
    }
}

QVariant FileSizeModel::data(const QModelIndex& index, int role) const {
    // Only the display and decoration roles are replaced; all other roles come straight from Qt.
    if (role != Qt::DisplayRole && role != Qt::DecorationRole) return QFileSystemModel::data(index, role);
    exact_entry entry;
    if (index.isValid() && exact(filePath(index), entry)) return exact_data(index, entry, role);
    // Directories keep Qt's size text, and a negative size is shown as 0 bytes.
    if (role == Qt::DisplayRole && index.column() == size_column && !isDir(index))
        return size_text(static_cast<uint64_t>(std::max<qint64>(size(index), 0)));
    return QFileSystemModel::data(index, role);
}

int size_column_width(const QFontMetrics& metrics) {
    // The longest texts have four digits: below 1 KB in bytes, or a tenth after them.
    return std::max(metrics.horizontalAdvance(size_text(1023)), metrics.horizontalAdvance(size_text((1u << 20) - 1)));
}

}  // namespace olvex
