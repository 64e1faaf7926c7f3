#pragma once

#include <cstdlib>
#include <exception>
#include <utility>

namespace avengine {

/// Switches the crash report of library threads on or off (AVAPI_EnableCrashReport).
void setCrashReportEnabled(bool enabled);

/// Writes the report for an exception that escaped on the named thread, if enabled.
void reportEscapedException(const char* threadName, const char* what);

/// Runs the body of a library thread. An exception escaping it (from a client callback or the
/// library) is reported, then the process aborts: a thread must not die silently while the
/// client waits for its completions.
template <typename Body>
void runGuarded(const char* threadName, Body&& body) {
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& e) {
        reportEscapedException(threadName, e.what());
        std::abort();
    } catch (...) {
        reportEscapedException(threadName, "unknown exception");
        std::abort();
    }
}

}  // namespace avengine
