#pragma once

#include <QLocale>
#include <QTranslator>
#include <memory>

/// The locale for Qt's own texts (the standard buttons of the message boxes, Qt's dialogs): the
/// system's, or Chinese (zh_CN) when the system names no language (the C or POSIX locale), so
/// that a bare machine still shows them in the language of the client's own texts.
QLocale qtTextLocale(const QLocale& system);

/// Qt's own catalogue for one locale, installed in the application while this object lives.
/// Create it on the GUI thread after the application object exists; without a catalogue for the
/// locale Qt's texts stay English.
class QtTranslations {
public:
    explicit QtTranslations(const QLocale& locale);
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    /// Whether a catalogue was found and installed.
    bool installed() const { return m_translator != nullptr; }

private:
    std::unique_ptr<QTranslator> m_translator;
};
