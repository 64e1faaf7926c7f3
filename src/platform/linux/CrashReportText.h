#pragma once

#include <signal.h>
#include <ucontext.h>

#include <cstdint>

#include "platform/linux/FixedText.h"

namespace platform {

/// What the crash report needs from the system that is read once, at installation, because
/// reading it during a crash would not be safe (time zone, processor count, executable path).
struct CrashSystemFacts {
    long utcOffsetSeconds = 0;
    long processorCount = 0;
    char executablePath[4096] = {};
};

/// The pieces of the Linux crash report. Every function only appends to `out` and calls
/// nothing that allocates: they are meant for the signal handler.
namespace crash_text {

/// "Module List:" and one entry per loaded module: path, load address, size, file time.
void appendModuleList(FixedText& out, const CrashSystemFacts& facts);
/// "Unhandled exception:" with the local time, the processor and the operating system.
void appendSystem(FixedText& out, const CrashSystemFacts& facts);
/// The signal with its name and code, and the fault address with its module and offset.
void appendSignal(FixedText& out, const CrashSystemFacts& facts, int signalNumber,
                  const siginfo_t& info, const ucontext_t& context);
/// The registers of the signal context.
void appendRegisters(FixedText& out, const ucontext_t& context);
/// The call stack, from the faulting instruction outwards, with module and offset per frame.
void appendCallStack(FixedText& out, const CrashSystemFacts& facts, const ucontext_t& context);

/// "SIGSEGV" and so on; "signal" for an unknown number.
const char* signalName(int signalNumber);
/// "SEGV_MAPERR" and so on; "" for a code without a name.
const char* signalCodeName(int signalNumber, int code);

/// The faulting instruction's address and the stack pointer of a signal context.
uintptr_t instructionPointer(const ucontext_t& context);
uintptr_t stackPointer(const ucontext_t& context);
/// The general registers of a signal context in the system's order, and their number.
const uint64_t* generalRegisters(const ucontext_t& context, uint32_t& count);

/// Loads what the stack walk needs lazily, so that the first walk does not happen in a crash.
void prepareCallStack();

}  // namespace crash_text
}  // namespace platform
