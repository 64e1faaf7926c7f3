#pragma once

#include <string>

/// Where a failure was noticed; log lines carry it.
struct SourcePlace {
    const char* file;
    int line;
    const char* function;
};
#define VANTREL_HERE \
    SourcePlace { __FILE__, __LINE__, __PRETTY_FUNCTION__ }

/// A failed IM or audio/video operation: logs "`logText`<code>" to "ALL_MSGS" as a warning,
/// reports (code, `reportText`, "TX") to the platform and, when `userText` is not null, shows it
/// to the teacher in a message box. Texts are UTF-8. GUI thread only.
void reportLibraryFailure(const SourcePlace& place, const char* logText, int code,
                          const char* reportText, const char* userText = nullptr);

/// Logs "`logText`<code>" to "ALL_MSGS" as a warning, without reporting it. GUI thread only.
void logLibraryFailure(const SourcePlace& place, const char* logText, int code);

/// A failed platform request: reports ("0", `reportText`, "BUS"). GUI thread only.
void reportPlatformFailure(const char* reportText);

/// Shows `text` (UTF-8) to the teacher in a modal message box. GUI thread only.
void showTeacherMessage(const char* text);
