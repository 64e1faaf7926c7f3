#pragma once

#include <cstdint>
#include <string>

namespace avengine::devices {

/// "monitor:" and the monitor's name.
std::string monitorSourceId(const std::string& name);
/// "window:" and the window's number (an X11 window id, a Windows handle) in lower-case
/// hexadecimal, without a prefix.
std::string windowSourceId(uint64_t window);
/// The name in a monitor's source id; false for any other id.
bool parseMonitorSourceId(const std::string& id, std::string& name);
/// The window in a window's source id; false for any other id.
bool parseWindowSourceId(const std::string& id, uint64_t& window);

}  // namespace avengine::devices
