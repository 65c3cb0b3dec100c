#pragma once
// The file picker's view of the file system, with file sizes written as the rest of the program
// writes them (the library's byte-size text), not in Qt's own units, and each entry described by
// its own name: Qt reads one whose name Windows trims ("report.") as the entry Windows reads
// ("report", or nothing), so its kind, size, type, time and picture are read here by its exact
// name.
#include <QFileSystemModel>

#include <cstdint>

namespace olvex {

class FileSizeModel : public QFileSystemModel {
public:
    using QFileSystemModel::QFileSystemModel;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    // An entry read by its exact name.
    struct exact_entry {
        int kind = 0;  // vandel::kind_*
        uint64_t size = 0;
        int64_t time = -1;
        QString type;
    };
    // Reads the entry at path by its exact name into entry; false for a path the system reads as
    // written (Qt's own details are right for it).
    bool exact(const QString& path, exact_entry& entry) const;
    QVariant exact_data(const QModelIndex& index, const exact_entry& entry, int role) const;
};

// Returns the width that the size column needs for any size text in metrics.
int size_column_width(const QFontMetrics& metrics);

}  // namespace olvex
