#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>

QLocale qtTextLocale(const QLocale& system) {
    if (system.language() == QLocale::C || system.language() == QLocale::AnyLanguage) {
        return QLocale(QLocale::Chinese, QLocale::China);
    }
    return system;
}

QtTranslations::QtTranslations(const QLocale& locale) {
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    // "qt_<locale>" is the catalogue Debian (and Qt's deployment tools) ship for an application:
    // it names "qtbase_<locale>" and the other modules' catalogues as its dependencies. Where only
    // the module catalogues are installed, qtbase alone carries the texts the client shows.
    for (const char* name : {"qt", "qtbase"}) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(locale, QString::fromLatin1(name), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator.get());
            m_translator = std::move(translator);
            return;
        }
    }
}

QtTranslations::~QtTranslations() {
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
    }
}
