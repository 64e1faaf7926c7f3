#include <windows.h>

#include <thread>

#include "CrashReport.h"
#include "FolderWatch.h"

namespace avengine::devices {
namespace {

constexpr DWORD kChanges =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_ATTRIBUTES;

/// The watch through a change notification handle, which names no entry: every change of the
/// folder is told (the filter is not consulted). The thread waits on the notification and a
/// stop event; the destructor sets the event, joins and then closes both handles.
class ChangeNotificationFolderWatch final : public Watch {
public:
    ChangeNotificationFolderWatch(HANDLE change, HANDLE stop, ChangeNotifier notify)
        : m_change(change),
          m_stop(stop),
          m_notify(std::move(notify)),
          m_thread([this] { run(); }) {}
    ~ChangeNotificationFolderWatch() override {
        SetEvent(m_stop);
        m_thread.join();
        FindCloseChangeNotification(m_change);
        CloseHandle(m_stop);
    }

    ChangeNotificationFolderWatch(const ChangeNotificationFolderWatch&) = delete;
    ChangeNotificationFolderWatch& operator=(const ChangeNotificationFolderWatch&) = delete;

private:
    void run() {
        runGuarded("avengine-folder-watch", [this] {
            const HANDLE handles[2] = {m_change, m_stop};
            while (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0) {
                m_notify();
                // A folder that went cannot be watched again: told once, the thread ends.
                if (!FindNextChangeNotification(m_change)) {
                    return;
                }
            }
        });
    }

    const HANDLE m_change;
    const HANDLE m_stop;
    const ChangeNotifier m_notify;
    std::thread m_thread;
};

}  // namespace

std::unique_ptr<Watch> watchFolder(const std::string& folder, FolderNameFilter,
                                   ChangeNotifier notify) {
    const HANDLE change = FindFirstChangeNotificationA(folder.c_str(), FALSE, kChanges);
    if (change == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    const HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!stop) {
        FindCloseChangeNotification(change);
        return nullptr;
    }
    return std::make_unique<ChangeNotificationFolderWatch>(change, stop, std::move(notify));
}

}  // namespace avengine::devices
