/*
 * Checks that writeDirectLog appends a line to direct.log beside the executable, made of a date
 * and time to the second, a tab, the text and a CR LF ending.
 */
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include "app/Logging.h"

namespace {

TEST(DirectLog, AppendsATimeStampedLineWithCarriageReturn) {
    // The process id makes the marker unique to this run, so earlier lines in the file cannot
    // satisfy the match.
    const QString marker =
        QStringLiteral("notice %1 空回复").arg(QCoreApplication::applicationPid());
    writeDirectLog(marker);

    QFile file(QCoreApplication::applicationDirPath() + "/direct.log");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QRegularExpression line(
        QStringLiteral("(^|\\n)\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\t") +
        QRegularExpression::escape(marker) + QStringLiteral("\\r\\n"));
    EXPECT_TRUE(line.match(text).hasMatch()) << text.right(200).toStdString();
}

}  // namespace
