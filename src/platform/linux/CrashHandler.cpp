#include "platform/CrashHandler.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/linux/CrashReportText.h"

namespace platform {

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kReportCapacity = 48 * 1024;
constexpr size_t kStackDumpBytes = 16 * 1024;
constexpr size_t kAltStackBytes = 64 * 1024;

// Everything the handler touches lives here, in static storage: a crash may come from a
// corrupted heap, and the handler must not depend on it.
struct CrashFiles {
    char report[PATH_MAX] = {};
    char rotate[PATH_MAX] = {};
    char dump[PATH_MAX] = {};
};

CrashFiles g_files;
CrashSystemFacts g_facts;
char g_reportText[kReportCapacity];
char g_copyBuffer[4096];
alignas(16) char g_alternateStack[kAltStackBytes];
std::atomic<pid_t> g_crashingThread{0};

bool copyPath(char (&target)[PATH_MAX], const std::string& base, const char* suffix) {
    const size_t suffixLength = std::strlen(suffix);
    if (base.size() + suffixLength + 1 > sizeof(target)) {
        return false;
    }
    std::memcpy(target, base.data(), base.size());
    std::memcpy(target + base.size(), suffix, suffixLength + 1);
    return true;
}

bool writeAll(int fd, const void* data, size_t length) {
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t written = write(fd, bytes, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

void writeText(int fd, const char* text) {
    writeAll(fd, text, std::strlen(text));
}

// Keeps the previous report: a plain read/write copy through a fixed buffer.
void rotateReport() {
    const int source = open(g_files.report, O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        return;
    }
    const int target = open(g_files.rotate, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (target >= 0) {
        for (;;) {
            const ssize_t got = read(source, g_copyBuffer, sizeof(g_copyBuffer));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0 || !writeAll(target, g_copyBuffer, static_cast<size_t>(got))) {
                break;
            }
        }
        close(target);
    }
    close(source);
}

template <typename T>
void put(char*& cursor, T value) {
    std::memcpy(cursor, &value, sizeof(value));
    cursor += sizeof(value);
}

// The layout is documented with installCrashHandler().
void writeDump(int signalNumber, const siginfo_t& info, const ucontext_t& context) {
    const int fd = open(g_files.dump, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    uint32_t registerCount = 0;
    const uint64_t* registers = crash_text::generalRegisters(context, registerCount);
    const uintptr_t stack = crash_text::stackPointer(context);

    char header[64];
    char* cursor = header;
    std::memcpy(cursor, "VTRLDMP1", 8);
    cursor += 8;
    put<uint32_t>(cursor, static_cast<uint32_t>(signalNumber));
    put<int32_t>(cursor, info.si_code);
    put<uint32_t>(cursor, static_cast<uint32_t>(getpid()));
    put<uint32_t>(cursor, static_cast<uint32_t>(syscall(SYS_gettid)));
    put<uint64_t>(cursor, reinterpret_cast<uintptr_t>(info.si_addr));
    put<uint64_t>(cursor, crash_text::instructionPointer(context));
    put<uint64_t>(cursor, stack);
    put<uint32_t>(cursor, registerCount);
    put<uint32_t>(cursor, 0);
    writeAll(fd, header, static_cast<size_t>(cursor - header));
    writeAll(fd, registers, registerCount * sizeof(uint64_t));

    // The stack may be unreadable (an overflow, a wild stack pointer): the kernel answers a write
    // from unreadable memory with an error instead of a fault, so copy page by page until then.
    const off_t countOffset = lseek(fd, 0, SEEK_CUR);
    uint64_t copied = 0;
    writeAll(fd, &copied, sizeof(copied));
    const uintptr_t pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t at = stack;
    while (stack != 0 && copied < kStackDumpBytes) {
        size_t chunk = static_cast<size_t>(pageSize - at % pageSize);
        chunk = chunk < kStackDumpBytes - copied ? chunk : kStackDumpBytes - copied;
        const ssize_t written = write(fd, reinterpret_cast<const void*>(at), chunk);
        if (written <= 0) {
            break;
        }
        copied += static_cast<uint64_t>(written);
        at += static_cast<uintptr_t>(written);
    }
    if (countOffset >= 0) {
        pwrite(fd, &copied, sizeof(copied), countOffset);
    }
    close(fd);
}

void writeReport(int signalNumber, const siginfo_t& info, const ucontext_t& context) {
    FixedText text(g_reportText, sizeof(g_reportText));
    crash_text::appendModuleList(text, g_facts);
    crash_text::appendSystem(text, g_facts);
    crash_text::appendSignal(text, g_facts, signalNumber, info, context);
    crash_text::appendRegisters(text, context);
    crash_text::appendCallStack(text, g_facts, context);

    // A new report replaces the old one as a whole; the old one is kept in the ".rotate" copy.
    const int fd = g_files.report[0] != '\0'
                       ? open(g_files.report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)
                       : -1;
    if (fd < 0 || !writeAll(fd, text.data(), text.size())) {
        writeAll(STDERR_FILENO, text.data(), text.size());
    }
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

void onCrash(int signalNumber, siginfo_t* info, void* context) {
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    pid_t nobody = 0;
    if (!g_crashingThread.compare_exchange_strong(nobody, self)) {
        // Another thread is writing its report and will end the process when it is done.
        for (;;) {
            pause();
        }
    }
    writeText(STDERR_FILENO,
              "An unhandled exception has occurred.\r\n"
              "Information regarding the exception has been logged.\r\n"
              "Please contact your application vendor for further assistance.\r\n");
    const ucontext_t& signalContext = *static_cast<const ucontext_t*>(context);
    if (g_files.report[0] != '\0') {
        rotateReport();
        writeDump(signalNumber, *info, signalContext);
    }
    writeReport(signalNumber, *info, signalContext);

    // Now the system's own handling: the default action runs once this handler returns, as the
    // signal is blocked until then.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signalNumber, &fallback, nullptr);
    raise(signalNumber);
}

}  // namespace

std::string executablePath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

void installCrashHandler(const std::string& reportPath) {
    if (reportPath.empty() || !copyPath(g_files.report, reportPath, "") ||
        !copyPath(g_files.rotate, reportPath, ".rotate") ||
        !copyPath(g_files.dump, reportPath, ".dmp")) {
        g_files = CrashFiles();
    }
    const std::string executable = executablePath();
    if (executable.size() < sizeof(g_facts.executablePath)) {
        std::memcpy(g_facts.executablePath, executable.c_str(), executable.size() + 1);
    }
    // The time zone is read now; the handler cannot take the C library's time zone lock.
    const time_t now = time(nullptr);
    tm local{};
    if (localtime_r(&now, &local) != nullptr) {
        g_facts.utcOffsetSeconds = local.tm_gmtoff;
    }
    g_facts.processorCount = sysconf(_SC_NPROCESSORS_ONLN);
    crash_text::prepareCallStack();

    // A stack overflow leaves no room on the thread's own stack to run the handler.
    stack_t alternate{};
    alternate.ss_sp = g_alternateStack;
    alternate.ss_size = sizeof(g_alternateStack);
    sigaltstack(&alternate, nullptr);

    struct sigaction action {};
    action.sa_sigaction = onCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // A second fault inside the handler ends the process at once instead of re-entering it.
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kCrashSignals) {
        sigaddset(&action.sa_mask, signalNumber);
    }
    for (int signalNumber : kCrashSignals) {
        sigaction(signalNumber, &action, nullptr);
    }
}

}  // namespace platform
