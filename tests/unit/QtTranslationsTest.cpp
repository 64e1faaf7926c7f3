/*
 * Checks that qtTextLocale maps the C and POSIX system locales to zh_CN and keeps others as they
 * are. It also checks that a QtTranslations object installs Qt's own catalogue for that locale, so
 * standard texts such as the OK button follow it, and that destroying the object puts the English
 * texts back.
 */
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QLocale>
#include <QString>

#include "app/QtTranslations.h"

namespace {

// The text of the message boxes' standard button, as Qt looks it up.
QString okButtonText() {
    // With no catalogue installed, translate returns the source text "OK".
    return QCoreApplication::translate("QPlatformTheme", "OK");
}

struct LocaleCase {
    const char* name;
    const char* systemLocale;
    const char* textLocale;
    const char* okText;
};

class QtTranslationsTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(QtTranslationsTest, StandardButtonSpeaksTheLocale) {
    const QLocale locale = qtTextLocale(QLocale(QString::fromLatin1(GetParam().systemLocale)));
    EXPECT_EQ(locale.name(), QString::fromLatin1(GetParam().textLocale));
    const QtTranslations translations(locale);
    EXPECT_TRUE(translations.installed());
    EXPECT_EQ(okButtonText(), QString::fromUtf8(GetParam().okText));
}

INSTANTIATE_TEST_SUITE_P(Locales, QtTranslationsTest,
                         ::testing::Values(LocaleCase{"cLocale", "C", "zh_CN", "确定"},
                                           LocaleCase{"posixLocale", "POSIX", "zh_CN", "确定"},
                                           LocaleCase{"chinese", "zh_CN", "zh_CN", "确定"},
                                           LocaleCase{"english", "en_US", "en_US", "OK"}),
                         [](const ::testing::TestParamInfo<LocaleCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(QtTranslations, TextsTurnBackToEnglishWhenTheCatalogueGoes) {
    {
        // The translations live only within this block, so the check after it runs with the
        // catalogue gone.
        const QtTranslations translations(QLocale(QLocale::Chinese, QLocale::China));
        ASSERT_NE(okButtonText(), QStringLiteral("OK"));
    }
    EXPECT_EQ(okButtonText(), QStringLiteral("OK"));
}

}  // namespace
