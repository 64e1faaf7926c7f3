#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

/// Rules for the downloaded update archive, kept apart from the downloader so that they can be
/// checked without a network. Plain functions; callable from any thread.
namespace update_archive {

/// The name under which the archive is stored in the current directory: the last part of the
/// address's path, reduced to a plain file name (no folder parts, no leading dots, no control
/// characters). A name without a "." (an address ending in /download, say), or one that reduces
/// to nothing or is too long for a file name, becomes "vantrel_pc.zip".
QString storedFileName(const QUrl& address);

/// True when `archive` hashes to `expectedSha256Hex` (64 hexadecimal digits, either case).
/// An empty or malformed expected digest never matches.
bool sha256Matches(const QByteArray& archive, const QString& expectedSha256Hex);

/// The SHA-256 of `archive` as 64 lower-case hexadecimal digits.
QString sha256Hex(const QByteArray& archive);

}  // namespace update_archive
