#include "app/Logging.h"

#include <log4cplus/configurator.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

namespace {
log4cplus::Logger& allMessages() {
    static log4cplus::Logger logger;
    return logger;
}
}  // namespace

void setUpLogging() {
    log4cplus::PropertyConfigurator::doConfigure(LOG4CPLUS_TEXT("log.properties"));
    allMessages() = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("ALL_MSGS"));
}

log4cplus::Logger& allMessagesLogger() {
    return allMessages();
}

void writeDirectLog(const QString& text) {
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/direct.log"));
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append)) {
        return;
    }
    const QString line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
        QLatin1Char('\t') + text + QStringLiteral("\r\n");
    file.write(line.toUtf8());
}
