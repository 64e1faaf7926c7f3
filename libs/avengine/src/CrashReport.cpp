/*
 * Keeps one process-wide switch, off at start, that decides whether reportEscapedException writes
 * its one-line report to stderr.
 */
#include "CrashReport.h"

#include <atomic>
#include <cstdio>

namespace avengine {
namespace {
std::atomic<bool> g_crashReportEnabled{false};
}

void setCrashReportEnabled(bool enabled) {
    g_crashReportEnabled = enabled;
}

void reportEscapedException(const char* threadName, const char* what) {
    if (g_crashReportEnabled) {
        std::fprintf(stderr, "avengine: exception escaped on thread %s: %s\n", threadName, what);
        std::fflush(stderr);
    }
}

}  // namespace avengine
