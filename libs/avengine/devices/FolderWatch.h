#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Backend.h"

namespace avengine::devices {

/// Watches one folder with inotify and tells when an entry of interest appeared, went, was
/// renamed in or out, or had its attributes changed (udev gives a new device node its
/// permissions just after creating it). The thread waits in poll() on the inotify descriptor
/// and an eventfd; the destructor writes the eventfd, joins and then closes both. One call of
/// notify per batch of events read together. When the folder itself goes, notify is called
/// once and the thread ends by itself; the destructor still joins it.
class FolderWatch final : public Watch {
public:
    /// Decides whether an entry's name (without the folder) is of interest.
    using NameFilter = std::function<bool(const std::string& name)>;

    /// Starts watching; null when the folder cannot be watched (it does not exist).
    static std::unique_ptr<FolderWatch> start(const std::string& folder, NameFilter filter,
                                              ChangeNotifier notify);
    ~FolderWatch() override;

    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

private:
    FolderWatch(int inotifyFd, int stopFd, NameFilter filter, ChangeNotifier notify);
    void run();
    /// Reads what is pending; false when the folder is gone or reading failed.
    bool readEvents(bool& relevant);

    const int m_inotifyFd;
    const int m_stopFd;
    const NameFilter m_filter;
    const ChangeNotifier m_notify;
    std::thread m_thread;
};

}  // namespace avengine::devices
