#include "platform/CrashHandler.h"

// clang-format off
#include <windows.h>
#include <dbghelp.h>
// clang-format on

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

// Only Microsoft's compiler consults a structured-exception translator: GCC's exception model
// never calls one, and its run-time cannot link Microsoft's. With GCC faults reach the filter
// untranslated, which is all the filter needs.
#if defined(_MSC_VER)
#include "platform/win/SeTranslator.h"
#endif

namespace platform {

namespace {

constexpr size_t kReportCapacity = 48 * 1024;
constexpr int kMaximumFrames = 64;
// Stack that stays reserved for the filter when the main thread overflows its own.
constexpr ULONG kOverflowReserve = 64 * 1024;

// Everything the filter touches lives here, in static storage: a crash may come from a corrupted
// heap or an overflowed stack, and the filter must depend on neither.
wchar_t g_reportPath[MAX_PATH];
wchar_t g_rotatePath[MAX_PATH];
wchar_t g_dumpPath[MAX_PATH];
HANDLE g_reportFile = INVALID_HANDLE_VALUE;
char g_reportText[kReportCapacity];
alignas(SYMBOL_INFO) char g_symbolBuffer[sizeof(SYMBOL_INFO) + MAX_SYM_NAME];
volatile LONG g_crashingThread = 0;

// What abort() becomes for the filter: a customer-defined code ("E" for error, bit 29 set) that
// no system component raises.
constexpr DWORD kAbortException = 0xE0000AB0;

// abort(), and std::terminate() that calls it, raise SIGABRT and then end the process without
// an exception the filter would see: the handler raises one, so that they are reported too.
void onAbort(int) {
    RaiseException(kAbortException, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

// Appends printf-style text at the end of a fixed area; what does not fit is dropped.
void append(char* area, const char* format, ...) {
    const size_t used = std::strlen(area);
    if (used + 1 >= kReportCapacity) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    _vsnprintf_s(area + used, kReportCapacity - used, _TRUNCATE, format, arguments);
    va_end(arguments);
}

void writeToReport(const char* text) {
    DWORD written = 0;
    WriteFile(g_reportFile, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

const char* exceptionName(DWORD code) {
    struct Named {
        DWORD code;
        const char* name;
    };
    static const Named kNames[] = {
        {EXCEPTION_ACCESS_VIOLATION, "ACCESS_VIOLATION"},
        {EXCEPTION_DATATYPE_MISALIGNMENT, "DATATYPE_MISALIGNMENT"},
        {EXCEPTION_BREAKPOINT, "BREAKPOINT"},
        {EXCEPTION_SINGLE_STEP, "SINGLE_STEP"},
        {EXCEPTION_GUARD_PAGE, "GUARD_PAGE"},
        {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "ARRAY_BOUNDS_EXCEEDED"},
        {EXCEPTION_FLT_DENORMAL_OPERAND, "FLT_DENORMAL_OPERAND"},
        {EXCEPTION_FLT_DIVIDE_BY_ZERO, "FLT_DIVIDE_BY_ZERO"},
        {EXCEPTION_FLT_INEXACT_RESULT, "FLT_INEXACT_RESULT"},
        {EXCEPTION_FLT_INVALID_OPERATION, "FLT_INVALID_OPERATION"},
        {EXCEPTION_FLT_OVERFLOW, "FLT_OVERFLOW"},
        {EXCEPTION_FLT_STACK_CHECK, "FLT_STACK_CHECK"},
        {EXCEPTION_FLT_UNDERFLOW, "FLT_UNDERFLOW"},
        {EXCEPTION_INT_DIVIDE_BY_ZERO, "INT_DIVIDE_BY_ZERO"},
        {EXCEPTION_INT_OVERFLOW, "INT_OVERFLOW"},
        {EXCEPTION_PRIV_INSTRUCTION, "PRIV_INSTRUCTION"},
        {EXCEPTION_IN_PAGE_ERROR, "IN_PAGE_ERROR"},
        {EXCEPTION_ILLEGAL_INSTRUCTION, "ILLEGAL_INSTRUCTION"},
        {EXCEPTION_NONCONTINUABLE_EXCEPTION, "NONCONTINUABLE_EXCEPTION"},
        {EXCEPTION_STACK_OVERFLOW, "STACK_OVERFLOW"},
        {EXCEPTION_INVALID_DISPOSITION, "INVALID_DISPOSITION"},
        {EXCEPTION_INVALID_HANDLE, "INVALID_HANDLE"},
        {kAbortException, "ABORT"},
    };
    for (const Named& named : kNames) {
        if (named.code == code) {
            return named.name;
        }
    }
    // Any other code is named by the system's own message text.
    static char message[512];
    message[0] = '\0';
    FormatMessageA(FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_HMODULE,
                   GetModuleHandleA("NTDLL.DLL"), code, 0, message, sizeof(message), nullptr);
    return message;
}

// The module, section and offset of an address; section and offset 0 and an empty path when the
// address lies in no module.
void logicalAddress(const void* address, char* module, size_t moduleSize, DWORD& section,
                    DWORD_PTR& offset) {
    section = 0;
    offset = 0;
    module[0] = '\0';
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(address, &region, sizeof(region)) == 0 || region.State == MEM_FREE ||
        region.AllocationBase == nullptr) {
        return;
    }
    const HMODULE base = static_cast<HMODULE>(region.AllocationBase);
    if (GetModuleFileNameA(base, module, static_cast<DWORD>(moduleSize)) == 0) {
        module[0] = '\0';
        return;
    }
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        reinterpret_cast<const BYTE*>(base) + dos->e_lfanew);
    const IMAGE_SECTION_HEADER* sectionHeader = IMAGE_FIRST_SECTION(headers);
    const DWORD_PTR relative =
        reinterpret_cast<DWORD_PTR>(address) - reinterpret_cast<DWORD_PTR>(base);
    for (unsigned i = 0; i < headers->FileHeader.NumberOfSections; ++i, ++sectionHeader) {
        const DWORD start = sectionHeader->VirtualAddress;
        const DWORD size = sectionHeader->SizeOfRawData > sectionHeader->Misc.VirtualSize
                               ? sectionHeader->SizeOfRawData
                               : sectionHeader->Misc.VirtualSize;
        if (relative >= start && relative <= start + size) {
            section = i + 1;
            offset = relative - start;
            return;
        }
    }
}

void writeModuleEntry(const MINIDUMP_MODULE_CALLBACK& module) {
    if (g_reportFile == INVALID_HANDLE_VALUE) {
        return;
    }
    char path[1024];
    WideCharToMultiByte(CP_ACP, 0, module.FullPath, -1, path, sizeof(path), nullptr, nullptr);
    SYSTEMTIME local{};
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(module.FullPath, &found);
    if (search != INVALID_HANDLE_VALUE) {
        FILETIME localTime{};
        FileTimeToLocalFileTime(&found.ftLastWriteTime, &localTime);
        FileTimeToSystemTime(&localTime, &local);
        FindClose(search);
    } else {
        local.wYear = 1601;
        local.wMonth = 1;
        local.wDay = 1;
    }
    const VS_FIXEDFILEINFO& version = module.VersionInfo;
    char entry[1600];
    _snprintf_s(entry, sizeof(entry), _TRUNCATE,
                "%s\r\n\tBaseImage 0x%016llX Size 0x%08lX\r\n\tTimeStamp %02u/%02u/%04u "
                "%02u:%02u:%02u\r\n\tFileVersion %d.%d.%d.%d Product Version %d.%d.%d.%d\r\n\r\n",
                path, static_cast<unsigned long long>(module.BaseOfImage), module.SizeOfImage,
                local.wMonth, local.wDay, local.wYear, local.wHour, local.wMinute, local.wSecond,
                HIWORD(version.dwFileVersionMS), LOWORD(version.dwFileVersionMS),
                HIWORD(version.dwFileVersionLS), LOWORD(version.dwFileVersionLS),
                HIWORD(version.dwProductVersionMS), LOWORD(version.dwProductVersionMS),
                HIWORD(version.dwProductVersionLS), LOWORD(version.dwProductVersionLS));
    writeToReport(entry);
}

BOOL CALLBACK dumpCallback(PVOID, const PMINIDUMP_CALLBACK_INPUT input, PMINIDUMP_CALLBACK_OUTPUT) {
    if (input != nullptr && input->CallbackType == ModuleCallback) {
        writeModuleEntry(input->Module);
    }
    return TRUE;
}

void appendRegisters(char* text, const CONTEXT& c) {
    append(text, "\nRegisters:\r\n");
#if defined(_M_X64) || defined(__x86_64__)
    append(text,
           "RAX:%016llX\r\nRBX:%016llX\r\nRCX:%016llX\r\nRDX:%016llX\r\nRSI:%016llX\r\n"
           "RDI:%016llX\r\n",
           c.Rax, c.Rbx, c.Rcx, c.Rdx, c.Rsi, c.Rdi);
    append(text, "CS:RIP:%04X:%016llX\r\n", c.SegCs, c.Rip);
    append(text, "SS:RSP:%04X:%016llX  RBP:%016llX\r\n", c.SegSs, c.Rsp, c.Rbp);
#else
    append(text, "EAX:%08X\r\nEBX:%08X\r\nECX:%08X\r\nEDX:%08X\r\nESI:%08X\r\nEDI:%08X\r\n", c.Eax,
           c.Ebx, c.Ecx, c.Edx, c.Esi, c.Edi);
    append(text, "CS:EIP:%04X:%08X\r\n", c.SegCs, c.Eip);
    append(text, "SS:ESP:%04X:%08X  EBP:%08X\r\n", c.SegSs, c.Esp, c.Ebp);
#endif
    append(text, "DS:%04X  ES:%04X  FS:%04X  GS:%04X\r\n", c.SegDs, c.SegEs, c.SegFs, c.SegGs);
    append(text, "Flags:%08X\r\n", c.EFlags);
}

void appendCallStack(char* text, CONTEXT context) {
    append(text, "Call stack:\r\nAddress\tFrame\tSection:Offset Module\tFunction+Offset\r\n");
    // Modules loaded since the handler was installed (the audio/video library) become known to
    // the symbol handler, so that the walk can unwind through them.
    SymRefreshModuleList(GetCurrentProcess());
    STACKFRAME64 frame{};
#if defined(_M_X64) || defined(__x86_64__)
    // x64 code keeps no frame pointer: the walk unwinds by the modules' tables, from the stack
    // pointer.
    const DWORD machine = IMAGE_FILE_MACHINE_AMD64;
    frame.AddrPC.Offset = context.Rip;
    frame.AddrStack.Offset = context.Rsp;
    frame.AddrFrame.Offset = context.Rsp;
#else
    const DWORD machine = IMAGE_FILE_MACHINE_I386;
    frame.AddrPC.Offset = context.Eip;
    frame.AddrStack.Offset = context.Esp;
    frame.AddrFrame.Offset = context.Ebp;
#endif
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrStack.Mode = AddrModeFlat;
    frame.AddrFrame.Mode = AddrModeFlat;
    for (int depth = 0;
         depth < kMaximumFrames &&
         StackWalk64(machine, GetCurrentProcess(), GetCurrentThread(), &frame, &context, nullptr,
                     SymFunctionTableAccess64, SymGetModuleBase64, nullptr) &&
         frame.AddrPC.Offset != 0;
         ++depth) {
        char module[MAX_PATH];
        DWORD section = 0;
        DWORD_PTR offset = 0;
        logicalAddress(reinterpret_cast<const void*>(frame.AddrPC.Offset), module, sizeof(module),
                       section, offset);
        append(text, "%016llX\t%016llX %04lX:%08llX %s", frame.AddrPC.Offset,
               frame.AddrFrame.Offset, section, static_cast<unsigned long long>(offset), module);
        // The function's name from the module's symbols (debug information or its exports).
        auto* symbol = reinterpret_cast<SYMBOL_INFO*>(g_symbolBuffer);
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = MAX_SYM_NAME;
        DWORD64 displacement = 0;
        if (SymFromAddr(GetCurrentProcess(), frame.AddrPC.Offset, &displacement, symbol)) {
            append(text, "\t%s+0x%llX", symbol->Name, displacement);
        }
        append(text, "\r\n");
    }
}

void writeCrashReport(EXCEPTION_POINTERS* exception) {
    CopyFileW(g_reportPath, g_rotatePath, FALSE);
    const HANDLE dump = CreateFileW(g_dumpPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    // A new report replaces the old one as a whole; the old one is kept in the ".rotate" copy.
    g_reportFile = CreateFileW(g_reportPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_FLAG_WRITE_THROUGH, nullptr);
    if (g_reportFile != INVALID_HANDLE_VALUE) {
        writeToReport("Module List:\r\n");
    }
    if (dump != INVALID_HANDLE_VALUE) {
        MINIDUMP_EXCEPTION_INFORMATION information{GetCurrentThreadId(), exception, FALSE};
        MINIDUMP_CALLBACK_INFORMATION callback{dumpCallback, nullptr};
        MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), dump, MiniDumpNormal,
                          &information, nullptr, &callback);
        CloseHandle(dump);
    }

    char* text = g_reportText;
    text[0] = '\0';
    SYSTEMTIME now{};
    GetLocalTime(&now);
    append(text, "Unhandled exception: %02d/%02d/%04d %02d:%02d:%02d\r\n", now.wMonth, now.wDay,
           now.wYear, now.wHour, now.wMinute, now.wSecond);
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    append(text, "Processor Level: ");
    if (system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_INTEL) {
        switch (system.wProcessorLevel) {
            case 3:
                append(text, "Intel 30386");
                break;
            case 4:
                append(text, "Intel 80486");
                break;
            case 5:
                append(text, "Intel Pentium");
                break;
            case 6:
                append(text, "Pentium II Above");
                break;
            default:
                append(text, "Unknown");
                break;
        }
    } else if (system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64) {
        // A 64-bit process: the level is the processor's family.
        append(text, "x64 family %u", static_cast<unsigned>(system.wProcessorLevel));
    } else {
        append(text, "Unknown");
    }
    append(text, "\r\nProcessor Numbers: %d\r\n", system.dwNumberOfProcessors);
    OSVERSIONINFOA os{};
    os.dwOSVersionInfoSize = sizeof(os);
    GetVersionExA(&os);  // the only call that still reports the service pack text
    append(text, "OS: Windows %d.%d Build %d %s\r\n", os.dwMajorVersion, os.dwMinorVersion,
           os.dwBuildNumber, os.szCSDVersion);

    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    append(text, "Exception code: %08X %s\r\n", record.ExceptionCode,
           exceptionName(record.ExceptionCode));
    char module[MAX_PATH];
    DWORD section = 0;
    DWORD_PTR offset = 0;
    logicalAddress(record.ExceptionAddress, module, sizeof(module), section, offset);
    append(text, "Fault address:  %p %02X:%08llX %s\r\n", record.ExceptionAddress, section,
           static_cast<unsigned long long>(offset), module);
    appendRegisters(text, *exception->ContextRecord);
    appendCallStack(text, *exception->ContextRecord);

    if (g_reportFile != INVALID_HANDLE_VALUE) {
        writeToReport(text);
        CloseHandle(g_reportFile);
        g_reportFile = INVALID_HANDLE_VALUE;
    } else {
        const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
        DWORD written = 0;
        WriteFile(error, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
    }
}

LONG WINAPI crashFilter(EXCEPTION_POINTERS* exception) {
    // One crash is reported at a time; a second thread that faults meanwhile waits for the
    // process to end.
    if (InterlockedCompareExchange(&g_crashingThread, static_cast<LONG>(GetCurrentThreadId()), 0) !=
        0) {
        Sleep(INFINITE);
    }
    char message[200];
    _snprintf_s(message, sizeof(message), _TRUNCATE, "Last exception handled code %x addr %p\n",
                exception->ExceptionRecord->ExceptionCode,
                exception->ExceptionRecord->ExceptionAddress);
    OutputDebugStringA(message);
    OutputDebugStringA(
        "An unhandled exception has occurred.\r\nInformation regarding the exception has been "
        "logged.\r\nPlease contact your application vendor for further assistance.\r\n");
    writeCrashReport(exception);
    return EXCEPTION_CONTINUE_SEARCH;
}

// The report path with `suffix`, when both fit; the secure string functions would end the
// process on an over-long path instead of failing.
bool toWide(const std::string& utf8, const wchar_t* suffix, wchar_t (&target)[MAX_PATH]) {
    target[0] = L'\0';
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.c_str(), -1, target, MAX_PATH);
    const size_t suffixLength = std::wcslen(suffix);
    if (length <= 0 || static_cast<size_t>(length) + suffixLength > MAX_PATH) {
        target[0] = L'\0';
        return false;
    }
    std::wmemcpy(target + length - 1, suffix, suffixLength + 1);
    return true;
}

}  // namespace

std::string executablePath() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH) {
        return std::string();
    }
    char utf8[MAX_PATH * 3];
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, path, -1, utf8, sizeof(utf8), nullptr, nullptr);
    return size > 0 ? std::string(utf8) : std::string();
}

void installCrashHandler(const std::string& reportPath) {
#if defined(_MSC_VER)
    se_translator::registeredForMainThread();
#endif
    // The stack walk needs the symbol handler's function tables, loaded now rather than in a
    // crash; symbols load when a walk first asks for them.
    SymSetOptions(SymGetOptions() | SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS);
    SymInitialize(GetCurrentProcess(), nullptr, TRUE);
    if (reportPath.empty() || !toWide(reportPath, L"", g_reportPath) ||
        !toWide(reportPath, L".rotate", g_rotatePath) || !toWide(reportPath, L".dmp", g_dumpPath)) {
        g_reportPath[0] = L'\0';
        g_rotatePath[0] = L'\0';
        g_dumpPath[0] = L'\0';
    }
    ULONG reserve = kOverflowReserve;
    SetThreadStackGuarantee(&reserve);
    SetUnhandledExceptionFilter(crashFilter);
    std::signal(SIGABRT, onAbort);
}

}  // namespace platform
