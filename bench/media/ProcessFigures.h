#pragma once

#include <sys/types.h>

namespace mediabench {

/// CPU time (user + system, all threads) a process has used so far, in seconds, from
/// /proc/<pid>/stat; negative when the process is gone.
double cpuSeconds(pid_t pid);

/// The peak resident size of a process so far (VmHWM of /proc/<pid>/status) in MiB; negative
/// when the process is gone.
double peakResidentMiB(pid_t pid);

}  // namespace mediabench
