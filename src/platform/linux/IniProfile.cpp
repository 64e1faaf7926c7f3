/*
 * Reads and writes single values in Windows-style profile files made of [section] headers and
 * key=value lines, decoding and encoding text with the locale's codec. Both entry points load the
 * whole file through readLines, and a missing or unreadable file counts as empty. Reading scans
 * for the first matching key inside a matching section and otherwise falls back to the default.
 * Writing edits the line list in memory and saves the whole file again with CRLF line ends.
 */
#include "platform/IniProfile.h"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QTextCodec>

namespace platform {
namespace {

QString fromWide(const std::wstring& text) {
    return QString::fromStdWString(text);
}

// Lines are split on LF and a trailing CR is dropped from each, so files with either kind of line
// ending read the same.
QStringList readLines(const QString& path, bool* exists) {
    QFile file(path);
    *exists = file.open(QIODevice::ReadOnly);
    if (!*exists) {
        return {};
    }
    const QString text = QTextCodec::codecForLocale()->toUnicode(file.readAll());
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();  // the file's final line break, not an empty line of its own
    }
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
    }
    return lines;
}

// Section headers and keys compare case-insensitively, as the Windows profile functions do.
bool isSectionHeader(const QString& line, QString* name) {
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('[')) || !trimmed.endsWith(QLatin1Char(']'))) {
        return false;
    }
    *name = trimmed.mid(1, trimmed.size() - 2).trimmed();
    return true;
}

bool keyOfLine(const QString& line, QString* key, QString* value) {
    const QString trimmed = line.trimmed();
    // A line is a comment only when ; or # comes first after leading spaces; a ; later in the line
    // stays part of the value.
    if (trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'))) {
        return false;
    }
    // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c", and "=x" gives an empty
    // key.
    const int equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) {
        return false;
    }
    *key = line.left(equals).trimmed();
    *value = line.mid(equals + 1).trimmed();
    return true;
}

// A value wrapped in a matching pair of double or single quotes loses them; a lone quote or
// mismatched ends are kept as they are.
QString unquoted(const QString& value) {
    if (value.size() >= 2 &&
        ((value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))) ||
         (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\''))))) {
        return value.mid(1, value.size() - 2);
    }
    return value;
}

}  // namespace

std::wstring readProfileString(const std::wstring& section, const std::wstring& key,
                               const std::wstring& defaultValue, std::size_t bufferChars,
                               const std::wstring& path) {
    // Behaves like a caller's character buffer: bufferChars 0 gives nothing, and otherwise at most
    // bufferChars - 1 characters are kept, leaving room for a terminator; with 4, "hello" becomes
    // "hel".
    const auto cut = [bufferChars](QString value) {
        if (bufferChars == 0) {
            return std::wstring();
        }
        return value.left(static_cast<int>(bufferChars - 1)).toStdWString();
    };
    bool exists = false;
    const QStringList lines = readLines(fromWide(path), &exists);
    const QString wantedSection = fromWide(section);
    const QString wantedKey = fromWide(key);
    bool inSection = false;
    for (const QString& line : lines) {
        QString name;
        if (isSectionHeader(line, &name)) {
            // Every header resets the state, so a section named twice is searched in both places
            // and the first matching key wins.
            inSection = name.compare(wantedSection, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString lineKey;
        QString value;
        if (inSection && keyOfLine(line, &lineKey, &value) &&
            lineKey.compare(wantedKey, Qt::CaseInsensitive) == 0) {
            return cut(unquoted(value));
        }
    }
    // The default is cut the same way when the key, the section or the file is missing.
    return cut(fromWide(defaultValue));
}

bool writeProfileString(const std::wstring& section, const std::wstring& key,
                        const std::wstring& value, const std::wstring& path) {
    bool exists = false;
    QStringList lines = readLines(fromWide(path), &exists);
    const QString wantedSection = fromWide(section);
    const QString wantedKey = fromWide(key);
    // The new line uses the caller's spelling of the key and an unquoted value; a replaced line
    // loses its old spacing and quotes.
    const QString newLine = wantedKey + QLatin1Char('=') + fromWide(value);

    int sectionEnd = -1;  // index after the last line of the wanted section
    bool inSection = false;
    bool written = false;
    for (int index = 0; index < lines.size() && !written; ++index) {
        QString name;
        if (isSectionHeader(lines[index], &name)) {
            if (inSection) {
                // Only the first block of the wanted section is edited; the scan stops at the
                // header that ends it.
                break;
            }
            inSection = name.compare(wantedSection, Qt::CaseInsensitive) == 0;
            if (inSection) {
                sectionEnd = index + 1;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        QString lineKey;
        QString oldValue;
        if (keyOfLine(lines[index], &lineKey, &oldValue) &&
            lineKey.compare(wantedKey, Qt::CaseInsensitive) == 0) {
            lines[index] = newLine;
            written = true;
        } else if (!lines[index].trimmed().isEmpty()) {
            sectionEnd = index + 1;
        }
    }
    if (!written) {
        if (sectionEnd < 0) {
            // A missing section is appended at the end with the key right after it; a missing or
            // empty file ends up with just these two lines.
            lines << QLatin1Char('[') + wantedSection + QLatin1Char(']');
            sectionEnd = lines.size();
        }
        lines.insert(sectionEnd, newLine);
    }

    // Written to a temporary file and renamed, so a crash never leaves a half-written config.ini.
    QSaveFile file(fromWide(path));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // Lines are joined with CRLF and end with one, whatever line ending the file used before.
    file.write(QTextCodec::codecForLocale()->fromUnicode(lines.join(QStringLiteral("\r\n")) +
                                                         QStringLiteral("\r\n")));
    // Only a successful commit replaces the original file, and its result is what the function
    // returns.
    return file.commit();
}

}  // namespace platform
