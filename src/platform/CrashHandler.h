#pragma once

#include <string>

namespace platform {

/// The full path of the running executable, symbolic links resolved; empty when unknown.
/// Usable before any Qt application object exists.
std::string executablePath();

/// Installs the process's last-chance fault handlers, which write the crash report to
/// `reportPath`, keep the previous report as `reportPath` + ".rotate" and write a dump to
/// `reportPath` + ".dmp", then let the system's default handling end the process. Call once,
/// from the main thread, before other threads start. An empty or over-long path sends the
/// report text to the standard error output instead.
///
/// Linux: handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, run on an alternate stack
/// for the installing thread (other threads run them on their own stack). One crash is reported
/// at a time; a second thread that faults meanwhile waits for the process to end. The report
/// text is limited to 48 KiB and cut at a line when it would be longer.
///
/// The Linux dump file (".dmp") is little-endian, in this order:
///   char[8]   magic "VTRLDMP1"
///   uint32    signal number          int32   signal code (si_code)
///   uint32    process id             uint32  thread id of the faulting thread
///   uint64    fault address (si_addr)
///   uint64    instruction pointer    uint64  stack pointer
///   uint32    register count N       uint32  zero
///   uint64[N] the general registers of the signal context, in the order of the system's
///             ucontext gregs (x86-64: R8..R15, RDI, RSI, RBP, RBX, RDX, RAX, RCX, RSP, RIP,
///             EFL, CSGSFS, ERR, TRAPNO, OLDMASK, CR2)
///   uint64    stack byte count S
///   uint8[S]  memory from the stack pointer upwards, at most 16 KiB, cut where it is unreadable
///
/// Windows: the top-level unhandled-exception filter, a minidump and a dbghelp stack walk.
void installCrashHandler(const std::string& reportPath);

}  // namespace platform
