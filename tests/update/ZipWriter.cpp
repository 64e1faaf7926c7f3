/*
 * Serialises a list of ZipEntry records into a zip archive held in memory, using libarchive. Each
 * entry is written as a header carrying its UTF-8 path, type and permission bits. Only regular
 * files are followed by a data block; a link's target goes in the header instead.
 */
#include "ZipWriter.h"

#include <archive.h>
#include <archive_entry.h>

#include <vector>

QByteArray makeZip(const QList<ZipEntry>& entries) {
    std::vector<char> memory(8 * 1024 * 1024);
    size_t used = 0;
    archive* out = archive_write_new();
    archive_write_set_format_zip(out);
    // libarchive writes into this fixed buffer and keeps the running byte count in used, which
    // later trims the returned copy to the archive's real length.
    archive_write_open_memory(out, memory.data(), memory.size(), &used);
    for (const ZipEntry& item : entries) {
        archive_entry* entry = archive_entry_new();
        const QByteArray path = item.path.toUtf8();
        archive_entry_set_pathname(entry, path.constData());
        switch (item.kind) {
            case ZipEntry::Kind::File:
                archive_entry_set_filetype(entry, AE_IFREG);
                // The size is declared in the header so that it matches the data block written
                // right after it.
                archive_entry_set_size(entry, item.content.size());
                break;
            case ZipEntry::Kind::Folder:
                archive_entry_set_filetype(entry, AE_IFDIR);
                break;
            case ZipEntry::Kind::SymbolicLink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, item.content.constData());
                break;
        }
        archive_entry_set_perm(entry, item.mode);
        archive_write_header(out, entry);
        if (item.kind == ZipEntry::Kind::File) {
            archive_write_data(out, item.content.constData(), size_t(item.content.size()));
        }
        archive_entry_free(entry);
    }
    archive_write_close(out);
    archive_write_free(out);
    return QByteArray(memory.data(), int(used));
}
