#pragma once

#include <string>

/// Installs the crash reporter for the whole process. Called once by start-up, right after
/// logging is configured and before any thread is started; main thread only.
///
/// When the process dies of a fault that nothing handles, three files are left beside the
/// executable for the support staff (for the executable /opt/vantrel/vantrel_pc):
///   vantrel_pc.rpt          the text report: modules, time, processor, system, the fault, the
///                           registers and the call stack with module and offset per frame
///   vantrel_pc.rpt.rotate   the report of the crash before, kept when a new one is written
///   vantrel_pc.rpt.dmp      a binary dump of the registers and the top of the stack
/// after which the system's own handling of the fault proceeds. Nothing is shown to the user.
/// The report is written without the program's heap, so a corrupted heap does not stop it.
/// The dump's layout is described in platform/CrashHandler.h.
void InstallCrashFilter();

/// The report path for the executable at `executablePath`: the executable's file name with
/// "rpt" in place of everything after its first ".", or with ".rpt" appended when the name has
/// no extension, in the executable's folder. Dots in folder names do not count. Empty for an
/// empty path.
std::string crashReportPath(const std::string& executablePath);
