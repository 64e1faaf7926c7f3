// A program that installs the crash reporter and then crashes in the way its argument names, so
// that the tests can read what the reporter leaves behind.
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "app/CrashReporter.h"

// Exported and never inlined, so that the report's call stack can name them. In a sanitizer build
// the sanitizers' checks stay out of them: they would stop the crash before its signal.
#define CRASH_ON_PURPOSE __attribute__((noinline, no_sanitize("address", "undefined")))

extern "C" {
CRASH_ON_PURPOSE void crashByNullWrite() {
    volatile int* volatile target = nullptr;
    *target = 1;
}

CRASH_ON_PURPOSE void crashByAbort() {
    std::abort();
}

CRASH_ON_PURPOSE int crashByDivideByZero(int dividend) {
    volatile int divisor = 0;
    return dividend / divisor;
}
}

int main(int argc, char** argv) {
    InstallCrashFilter();
    if (argc != 2) {
        return 2;
    }
    if (std::strcmp(argv[1], "null-write") == 0) {
        crashByNullWrite();
    } else if (std::strcmp(argv[1], "abort") == 0) {
        crashByAbort();
    } else if (std::strcmp(argv[1], "divide-by-zero") == 0) {
        return crashByDivideByZero(argc);
    }
    return 3;
}
