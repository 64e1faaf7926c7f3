#pragma once

#include <log4cplus/logger.h>
#include <QString>

/// Configures log4cplus from "log.properties" in the working directory. A missing or unreadable
/// file leaves log4cplus unconfigured, so the loggers' lines go nowhere; start-up goes on.
void setUpLogging();

/// The logger "ALL_MSGS", to which the controller logs the failures of library operations.
log4cplus::Logger& allMessagesLogger();

/// Appends "yyyy-MM-dd hh:mm:ss<TAB>text\r\n" to direct.log in the application directory.
/// The file is opened and closed for every line; a line that cannot be written is dropped.
/// GUI thread only.
void writeDirectLog(const QString& text);
