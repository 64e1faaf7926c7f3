#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

/// Builds zip archives in memory for the updater's tests, including entries that a well-behaved
/// packer would never write.
struct ZipEntry {
    enum class Kind { File, Folder, SymbolicLink };
    QString path;
    QByteArray content;  ///< file content, or the link's target
    Kind kind = Kind::File;
    int mode = 0644;
};

QByteArray makeZip(const QList<ZipEntry>& entries);
