/*
 * Builds the text sections of a Linux crash report from inside a signal handler, each function
 * appending to a caller-owned FixedText: the system line, the signal with its fault location, the
 * x86-64 registers, the call stack and the list of loaded modules. Addresses are turned into
 * module and symbol offsets by appendLocation through dladdr. dl_iterate_phdr drives appendModule
 * through a ModuleWalk that carries the output and the CrashSystemFacts gathered beforehand. Local
 * times come from civilTime plus the stored UTC offset rather than from the C library's time zone
 * code. prepareCallStack is meant to run before any crash, so that backtrace has already loaded
 * its unwinder.
 */
#include "platform/linux/CrashReportText.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace crash_text {

namespace {

// Size of the frame buffer in appendCallStack; deeper stacks keep only the first 64 addresses
// backtrace returns, which are the innermost ones.
constexpr int kMaxFrames = 64;

// Broken-down calendar time; year is 64-bit to match the 64-bit seconds it is derived from.
struct CivilTime {
    int64_t year;
    int month, day, hour, minute, second;
};

// Calendar date of a count of seconds since 1970, without the C library's time zone code
// (which takes locks and may allocate).
CivilTime civilTime(int64_t seconds) {
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder. Borrowing
    // one day keeps rest within 0..86399: for example, -1 s becomes day -1 at 86399 s, which is
    // 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Moves day zero from 1 January 1970 to 1 March of year 0, so each computed year starts in
    // March and the leap day falls on its last day; 719468 is that distance in days.
    days += 719468;
    // Splits the count into 400-year eras of 146097 days; subtracting 146096 first makes the
    // division round down for negative day counts.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Year within the era, 0..399: the three quotients take out the leap days (every 4 years, not
    // every 100, again every 400) before dividing by 365.
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months are counted from March = 0, in five-month runs of 153 days. For 1 January 1970,
    // dayOfEra is 135080, yearOfEra 369 and dayOfYear 306, giving monthIndex 10; that becomes
    // month 1, day 1 and year 369 + 1600 + 1 = 1970.
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    CivilTime civil{};
    civil.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    civil.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February belong to the following civil year, because the computed year starts in
    // March.
    civil.year = yearOfEra + era * 400 + (civil.month <= 2 ? 1 : 0);
    civil.hour = static_cast<int>(rest / 3600);
    civil.minute = static_cast<int>(rest / 60 % 60);
    civil.second = static_cast<int>(rest % 60);
    return civil;
}

// "MM/DD/YYYY hh:mm:ss", the order the support staff know from the Windows reports.
void appendTime(FixedText& out, int64_t localSeconds) {
    // The seconds arrive already shifted by the UTC offset, so the clock printed is local time;
    // every field is zero-padded.
    const CivilTime t = civilTime(localSeconds);
    out.dec(t.month, 2).text("/").dec(t.day, 2).text("/").dec(t.year, 4).text(" ");
    out.dec(t.hour, 2).text(":").dec(t.minute, 2).text(":").dec(t.second, 2);
}

// "module+0xOFFSET symbol+0xOFFSET" for an address; `lookup` is the address used to find the
// function (a return address minus one, so that a call at a function's end is not attributed
// to the next function).
void appendLocation(FixedText& out, uintptr_t address, uintptr_t lookup,
                    const CrashSystemFacts& facts) {
    // dladdr fails or gives no base when the address lies in no loaded object; a placeholder is
    // printed so that the line still has a location.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(lookup), &info) == 0 || info.dli_fbase == nullptr) {
        out.text("(no module)+0x0");
        return;
    }
    // The loader names the main program by its command-line name, which may be relative.
    const bool mainProgram = info.dli_fname == nullptr || info.dli_fname[0] == '\0' ||
                             std::strcmp(info.dli_fname, program_invocation_name) == 0;
    // Both offsets are measured from `address`, not `lookup`, so they match the raw address
    // column; only the search uses the adjusted value.
    const char* module = mainProgram ? facts.executablePath : info.dli_fname;
    out.text(module).text("+0x").hex(address - reinterpret_cast<uintptr_t>(info.dli_fbase), 1);
    // When dladdr finds no symbol covering the address, only the module offset is printed.
    if (info.dli_sname != nullptr && info.dli_saddr != nullptr) {
        out.text("\t").text(info.dli_sname).text("+0x");
        out.hex(address - reinterpret_cast<uintptr_t>(info.dli_saddr), 1);
    }
}

// Passes the output and the facts through dl_iterate_phdr's void* argument to appendModule.
struct ModuleWalk {
    FixedText* out;
    const CrashSystemFacts* facts;
};

// Called by dl_iterate_phdr once for each loaded object; it returns 0 every time so the iteration
// goes on through all modules.
int appendModule(dl_phdr_info* module, size_t, void* data) {
    const ModuleWalk& walk = *static_cast<ModuleWalk*>(data);
    // The module's extent runs from the lowest PT_LOAD start to the highest PT_LOAD end, relative
    // to dlpi_addr. For example, segments at 0x0 of size 0x1000 and at 0x3000 of size 0x500 give
    // low 0 and size 0x3500.
    uintptr_t low = UINTPTR_MAX;
    uintptr_t high = 0;
    for (int i = 0; i < module->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = module->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD) {
            low = segment.p_vaddr < low ? segment.p_vaddr : low;
            const uintptr_t end = segment.p_vaddr + segment.p_memsz;
            high = end > high ? end : high;
        }
    }
    // An object without any PT_LOAD segment leaves low above high and prints nothing.
    if (high <= low) {
        return 0;
    }
    // The loader lists the main program with an empty name, so the stored executable path stands
    // in for it.
    const char* path = module->dlpi_name != nullptr && module->dlpi_name[0] != '\0'
                           ? module->dlpi_name
                           : walk.facts->executablePath;
    FixedText& out = *walk.out;
    out.text(path).text("\r\n\tBaseImage 0x").hex(module->dlpi_addr + low, 16);
    out.text(" Size 0x").hex(high - low, 8).text("\r\n\tTimeStamp ");
    struct stat file {};
    // The file's modification time, shifted to local time; when stat fails, second 0 is printed as
    // 01/01/1970 00:00:00.
    appendTime(out, stat(path, &file) == 0 ? file.st_mtime + walk.facts->utcOffsetSeconds : 0);
    out.text("\r\n\r\n");
    return 0;
}

}  // namespace

void prepareCallStack() {
    // The first backtrace() loads the unwinder library, which allocates; do it now.
    void* frames[2];
    backtrace(frames, 2);
}

void appendModuleList(FixedText& out, const CrashSystemFacts& facts) {
    out.text("Module List:\r\n");
    ModuleWalk walk{&out, &facts};
    dl_iterate_phdr(appendModule, &walk);
}

void appendSystem(FixedText& out, const CrashSystemFacts& facts) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    out.text("Unhandled exception: ");
    // UTC seconds from the real-time clock, turned into local time by adding the offset recorded
    // beforehand.
    appendTime(out, now.tv_sec + facts.utcOffsetSeconds);
    utsname system{};
    // If uname fails, the processor and the OS name read "unknown", and release and version are
    // left blank.
    const bool known = uname(&system) == 0;
    out.text("\r\nProcessor: ").text(known ? system.machine : "unknown");
    out.text("\r\nProcessor Numbers: ").dec(facts.processorCount).text("\r\n");
    out.text("OS: ").text(known ? system.sysname : "unknown").text(" ");
    out.text(known ? system.release : "").text(" ").text(known ? system.version : "").text("\r\n");
}

void appendSignal(FixedText& out, const CrashSystemFacts& facts, int signalNumber,
                  const siginfo_t& info, const ucontext_t& context) {
    out.text("Signal: ").dec(signalNumber).text(" ").text(signalName(signalNumber));
    out.text(" code ").dec(info.si_code).text(" ").text(signalCodeName(signalNumber, info.si_code));
    out.text("\r\n");
    // This is the interrupted instruction itself, not a return address, so it is passed unchanged
    // as the lookup address too.
    const uintptr_t pc = instructionPointer(context);
    out.text("Fault address:  ").hex(pc, 16).text(" ");
    appendLocation(out, pc, pc, facts);
    out.text("\r\n");
    // Only for these two signals does si_addr name the memory that was accessed.
    if (signalNumber == SIGSEGV || signalNumber == SIGBUS) {
        out.text("Access address: ").hex(reinterpret_cast<uintptr_t>(info.si_addr), 16);
        out.text("\r\n");
    }
}

void appendRegisters(FixedText& out, const ucontext_t& context) {
    out.text("\nRegisters:\r\n");
#if defined(__x86_64__)
    // gregs is indexed by the REG_* constants, so each table entry pairs a label with its index;
    // four registers print per row.
    const greg_t* r = context.uc_mcontext.gregs;
    struct Named {
        const char* name;
        int index;
    };
    static const Named kRows[][4] = {
        {{"RAX", REG_RAX}, {"RBX", REG_RBX}, {"RCX", REG_RCX}, {"RDX", REG_RDX}},
        {{"RSI", REG_RSI}, {"RDI", REG_RDI}, {"RBP", REG_RBP}, {"RSP", REG_RSP}},
        {{"R8 ", REG_R8}, {"R9 ", REG_R9}, {"R10", REG_R10}, {"R11", REG_R11}},
        {{"R12", REG_R12}, {"R13", REG_R13}, {"R14", REG_R14}, {"R15", REG_R15}},
    };
    for (const auto& row : kRows) {
        for (int i = 0; i < 4; ++i) {
            out.text(i == 0 ? "" : "  ").text(row[i].name).text(":").hex(r[row[i].index], 16);
        }
        out.text("\r\n");
    }
    // REG_CSGSFS packs the selectors in 16-bit fields, CS in bits 0..15, GS in 16..31 and FS in
    // 32..47, which the masks and shifts below take apart.
    const uint64_t segments = static_cast<uint64_t>(r[REG_CSGSFS]);
    out.text("RIP:").hex(r[REG_RIP], 16).text("  EFL:").hex(r[REG_EFL], 8).text("\r\n");
    out.text("CS:").hex(segments & 0xFFFF, 4).text("  GS:").hex((segments >> 16) & 0xFFFF, 4);
    out.text("  FS:").hex((segments >> 32) & 0xFFFF, 4).text("\r\n");
    // ERR and TRAPNO are the processor's error code and trap number; CR2 holds the faulting linear
    // address of a page fault.
    out.text("ERR:").hex(r[REG_ERR], 8).text("  TRAPNO:").hex(r[REG_TRAPNO], 8);
    out.text("  CR2:").hex(r[REG_CR2], 16).text("\r\n");
#else
    (void)context;
    // Every processor but x86-64 gets this line, aarch64 included, even though instructionPointer
    // and stackPointer read aarch64 contexts.
    out.text("(not available on this processor)\r\n");
#endif
}

void appendCallStack(FixedText& out, const CrashSystemFacts& facts, const ucontext_t& context) {
    void* frames[kMaxFrames];
    // backtrace lists return addresses innermost first, so the list begins inside this function
    // and the signal handler.
    const int count = backtrace(frames, kMaxFrames);
    // The first frames are the handler's own and the kernel's signal trampoline; the walk of
    // interest starts at the faulting instruction.
    const uintptr_t pc = instructionPointer(context);
    // If the faulting pc is not among the frames, first stays 0 and the handler's own frames are
    // printed as well.
    int first = 0;
    for (int i = 0; i < count; ++i) {
        if (reinterpret_cast<uintptr_t>(frames[i]) == pc) {
            first = i;
            break;
        }
    }
    out.text("Call stack:\r\nAddress\t\t\tModule+Offset\tFunction+Offset\r\n");
    for (int i = first; i < count; ++i) {
        const uintptr_t address = reinterpret_cast<uintptr_t>(frames[i]);
        out.hex(address, 16).text("\t");
        // The first listed frame is the faulting instruction itself; every later one is a return
        // address, so 1 is subtracted for the lookup only, and the printed address and offsets
        // stay unchanged.
        appendLocation(out, address, i == first ? address : address - 1, facts);
        out.text("\r\n");
    }
}

const char* signalName(int signalNumber) {
    switch (signalNumber) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        case SIGTRAP:
            return "SIGTRAP";
        case SIGSYS:
            return "SIGSYS";
        default:
            return "signal";
    }
}

const char* signalCodeName(int signalNumber, int code) {
    // Codes sent by a process mean the same for every signal.
    switch (code) {
        case SI_USER:
            return "SI_USER";
        case SI_KERNEL:
            return "SI_KERNEL";
        case SI_QUEUE:
            return "SI_QUEUE";
        case SI_TKILL:
            return "SI_TKILL";
        default:
            break;
    }
    // Kernel codes are small numbers reused by each signal (SEGV_MAPERR and BUS_ADRALN are both
    // 1), so a code is named only together with its signal.
    struct Named {
        int signalNumber;
        int code;
        const char* name;
    };
    static const Named kCodes[] = {
        {SIGSEGV, SEGV_MAPERR, "SEGV_MAPERR"}, {SIGSEGV, SEGV_ACCERR, "SEGV_ACCERR"},
        {SIGBUS, BUS_ADRALN, "BUS_ADRALN"},    {SIGBUS, BUS_ADRERR, "BUS_ADRERR"},
        {SIGBUS, BUS_OBJERR, "BUS_OBJERR"},    {SIGFPE, FPE_INTDIV, "FPE_INTDIV"},
        {SIGFPE, FPE_INTOVF, "FPE_INTOVF"},    {SIGFPE, FPE_FLTDIV, "FPE_FLTDIV"},
        {SIGFPE, FPE_FLTOVF, "FPE_FLTOVF"},    {SIGFPE, FPE_FLTUND, "FPE_FLTUND"},
        {SIGFPE, FPE_FLTRES, "FPE_FLTRES"},    {SIGFPE, FPE_FLTINV, "FPE_FLTINV"},
        {SIGFPE, FPE_FLTSUB, "FPE_FLTSUB"},    {SIGILL, ILL_ILLOPC, "ILL_ILLOPC"},
        {SIGILL, ILL_ILLOPN, "ILL_ILLOPN"},    {SIGILL, ILL_ILLADR, "ILL_ILLADR"},
        {SIGILL, ILL_ILLTRP, "ILL_ILLTRP"},    {SIGILL, ILL_PRVOPC, "ILL_PRVOPC"},
        {SIGILL, ILL_PRVREG, "ILL_PRVREG"},    {SIGILL, ILL_COPROC, "ILL_COPROC"},
        {SIGILL, ILL_BADSTK, "ILL_BADSTK"},
    };
    for (const Named& named : kCodes) {
        if (named.signalNumber == signalNumber && named.code == code) {
            return named.name;
        }
    }
    // An empty string rather than null, because appendSignal appends the result directly.
    return "";
}

// Returns 0 on processors other than x86-64 and aarch64, and appendCallStack then finds no
// matching frame.
uintptr_t instructionPointer(const ucontext_t& context) {
#if defined(__x86_64__)
    return static_cast<uintptr_t>(context.uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(context.uc_mcontext.pc);
#else
    (void)context;
    return 0;
#endif
}

uintptr_t stackPointer(const ucontext_t& context) {
#if defined(__x86_64__)
    return static_cast<uintptr_t>(context.uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(context.uc_mcontext.sp);
#else
    (void)context;
    return 0;
#endif
}

// Returns a pointer into the context, so it is valid only as long as the context. On x86-64 it
// covers all NGREG gregs entries (RIP and flags included), on aarch64 x0 to x30, and elsewhere it
// is null with count 0.
const uint64_t* generalRegisters(const ucontext_t& context, uint32_t& count) {
#if defined(__x86_64__)
    count = NGREG;
    return reinterpret_cast<const uint64_t*>(context.uc_mcontext.gregs);
#elif defined(__aarch64__)
    count = 31;
    return reinterpret_cast<const uint64_t*>(context.uc_mcontext.regs);
#else
    (void)context;
    count = 0;
    return nullptr;
#endif
}

}  // namespace crash_text
}  // namespace platform
