#include "gui/wipe/file_size_model.h"

#include "gui/shell/qt_text.h"
#include "gui/wipe/path_rules.h"
#include "vandel/file_stream.h"
#include "vandel/files.h"
#include "vandel/version.h"

#include <QDateTime>
#include <QDir>
#include <QFileIconProvider>
#include <QFontMetrics>
#include <QLocale>
#include <QMimeDatabase>

#include <algorithm>

namespace olvex {

namespace {

enum : int { name_column = 0, size_column = 1, type_column = 2, time_column = 3 };

QString size_text(uint64_t bytes) { return to_qstring(vandel::format_bytes<std::wstring>(bytes)); }

// The type Qt gives a file: by its name, else by what it holds.
QString file_type(const std::wstring& exact, const QString& name) {
    QByteArray head(4096, '\0');
    vandel::file_stream file;
    const int64_t read = file.open(exact, vandel::open_read | vandel::open_share_read_write) ? file.read(head.data(), head.size()) : 0;
    head.resize(static_cast<int>(std::max<int64_t>(read, 0)));
    const QMimeType mime = QMimeDatabase().mimeTypeForFileNameAndData(name, head);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
}

}  // namespace

const FileSizeModel::exact_entry* FileSizeModel::exact(const QString& path) const {
    if (!trimmed_by_system(path)) return nullptr;
    const std::wstring verbatim = from_qstring(chosen_path(path));
    struct vandel::file_info info;
    vandel::file_info(verbatim, info);
    exact_entry& entry = exact_[path];
    const bool changed = entry.kind != static_cast<int>(info.kind) || entry.size != info.size ||
                         entry.time != info.write_time || entry.type.isEmpty();
    if (!changed) return &entry;
    entry.kind = static_cast<int>(info.kind);
    entry.size = info.size;
    entry.time = info.write_time;
    if (entry.kind == vandel::kind_folder)
        // What the provider calls every folder (a home is never a drive, which it names otherwise).
        entry.type = iconProvider()->type(QFileInfo(QDir::homePath()));
    else if (entry.kind == vandel::kind_file)
        entry.type = file_type(verbatim, QFileInfo(path).fileName());
    else
        entry.type.clear();
    return &entry;
}

QVariant FileSizeModel::exact_data(const QModelIndex& index, const exact_entry& entry, int role) const {
    const bool folder = entry.kind == vandel::kind_folder, file = entry.kind == vandel::kind_file;
    if (role == Qt::DecorationRole)
        return index.column() == name_column
                   ? QVariant(iconProvider()->icon(folder ? QFileIconProvider::Folder : QFileIconProvider::File))
                   : QVariant();
    switch (index.column()) {
    case size_column: return file ? size_text(entry.size) : QString();
    case type_column: return entry.type;
    case time_column:
        return entry.time == -1 ? QString()
                                : QLocale::system().toString(QDateTime::fromSecsSinceEpoch(entry.time), QLocale::ShortFormat);
    default: return QFileSystemModel::data(index, role);
    }
}

QVariant FileSizeModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::DecorationRole) return QFileSystemModel::data(index, role);
    if (const exact_entry* entry = index.isValid() ? exact(filePath(index)) : nullptr)
        return exact_data(index, *entry, role);
    if (role == Qt::DisplayRole && index.column() == size_column && !isDir(index))
        return size_text(static_cast<uint64_t>(std::max<qint64>(size(index), 0)));
    return QFileSystemModel::data(index, role);
}

int size_column_width(const QFontMetrics& metrics) {
    // The longest texts have four digits: below 1 KB in bytes, or a tenth after them.
    return std::max(metrics.horizontalAdvance(size_text(1023)), metrics.horizontalAdvance(size_text((1u << 20) - 1)));
}

}  // namespace olvex
