#include "ProcessFigures.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace mediabench {

double cpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(file, text)) {
        return -1;
    }
    // The command name (field 2) may hold spaces and parentheses: count fields after its end.
    const size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) {
        return -1;
    }
    std::istringstream fields(text.substr(nameEnd + 2));
    std::string field;
    // Fields 3..13 come first; utime and stime are fields 14 and 15.
    for (int skipped = 3; skipped <= 13; ++skipped) {
        fields >> field;
    }
    unsigned long long userTicks = 0;
    unsigned long long systemTicks = 0;
    if (!(fields >> userTicks >> systemTicks)) {
        return -1;
    }
    return static_cast<double>(userTicks + systemTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double peakResidentMiB(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;  // the kernel writes kB
        }
    }
    return -1;
}

}  // namespace mediabench
