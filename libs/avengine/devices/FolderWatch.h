#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Backend.h"

namespace avengine::devices {

/// Decides whether an entry's name (without the folder) is of interest.
using FolderNameFilter = std::function<bool(const std::string& name)>;

/// Watches one folder on a thread of its own and calls notify when an entry of interest
/// appeared, went, was renamed in or out, or had its attributes changed (udev gives a new
/// device node its permissions just after creating it); where the system does not name the
/// entry, every change of the folder counts. One call of notify per batch of events read
/// together. When the folder itself goes, notify is called once and the thread ends by itself.
/// Destroying the watch signals the thread, joins it and releases what it watched. Null when
/// the folder cannot be watched (it does not exist). CMake picks the system's implementation.
std::unique_ptr<Watch> watchFolder(const std::string& folder, FolderNameFilter filter,
                                   ChangeNotifier notify);

}  // namespace avengine::devices
