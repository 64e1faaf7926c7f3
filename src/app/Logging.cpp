#include "app/Logging.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>

namespace {
log4cplus::Logger makeAllMessagesLogger() {
    // The library must be set up before its first logger exists; doing it here makes the
    // logger safe to use from any code path, tests included. Repeated set-ups are harmless.
    log4cplus::initialize();
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("ALL_MSGS"));
}
}  // namespace

void setUpLogging() {
    allMessagesLogger();
    log4cplus::PropertyConfigurator::doConfigure(LOG4CPLUS_TEXT("log.properties"));
}

log4cplus::Logger& allMessagesLogger() {
    // Until log.properties configured it, the logger has no appender and its lines go nowhere.
    static log4cplus::Logger logger = makeAllMessagesLogger();
    return logger;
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
