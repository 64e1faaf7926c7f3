/*
 * Logs IM and audio/video failures to the "ALL_MSGS" logger, reports them with platform failures
 * to the web API, and shows texts to the teacher in a message box. reportLibraryFailure builds on
 * logLibraryFailure and showTeacherMessage, and each reporting step is skipped while g_webApi is
 * null.
 */
#include "controller/FailureReport.h"

#include <QString>
#include <log4cplus/loggingmacros.h>

#include "app/Globals.h"
#include "app/Logging.h"
#include "platform/MessageBox.h"
#include "webapi/CWebApi.h"
#include "webapi/CodePage936.h"

void logLibraryFailure(const SourcePlace& place, const char* logText, int code) {
    log4cplus::Logger& logger = allMessagesLogger();
    // The log text is built only when WARN is enabled for this logger.
    if (logger.isEnabledFor(log4cplus::WARN_LOG_LEVEL)) {
        logger.forcedLog(log4cplus::WARN_LOG_LEVEL, std::string(logText) + std::to_string(code),
                         place.file, place.line, place.function);
    }
}

void reportLibraryFailure(const SourcePlace& place, const char* logText, int code,
                          const char* reportText, const char* userText) {
    logLibraryFailure(place, logText, code);
    if (g_webApi != nullptr) {
        // The UTF-8 report text is converted to code page 936 before it is sent to the web API.
        g_webApi->ReportError(std::to_string(code), toCodePage936(reportText), "TX");
    }
    // A null userText reports the failure without showing anything.
    if (userText != nullptr) {
        showTeacherMessage(userText);
    }
}

void reportPlatformFailure(const char* reportText) {
    if (g_webApi != nullptr) {
        g_webApi->ReportError("0", toCodePage936(reportText), "BUS");
    }
}

void showTeacherMessage(const char* text) { platform::showMessageBox(QString::fromUtf8(text)); }
