/*
 * Watches one folder through inotify on a thread of its own. watchFolder() opens a non-blocking
 * inotify descriptor on the folder and an eventfd, then hands both to InotifyFolderWatch, which
 * owns and later closes them. Its thread polls the two descriptors. It drains all pending events
 * and calls the notifier once per drain in which a filtered name matched or the folder went away.
 * Writing the eventfd ends the poll loop.
 */
#include "FolderWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>

#include "CrashReport.h"

namespace avengine::devices {

namespace {

// Creation, deletion, renames in both directions and attribute changes of entries, plus the folder
// itself being deleted or moved.
constexpr uint32_t kEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

/// The watch through inotify. The thread waits in poll() on the inotify descriptor and an
/// eventfd; the destructor writes the eventfd, joins and then closes both.
class InotifyFolderWatch final : public Watch {
public:
    InotifyFolderWatch(int inotifyFd, int stopFd, FolderNameFilter filter, ChangeNotifier notify);
    ~InotifyFolderWatch() override;

    InotifyFolderWatch(const InotifyFolderWatch&) = delete;
    InotifyFolderWatch& operator=(const InotifyFolderWatch&) = delete;

private:
    void run();
    /// Reads what is pending; false when the folder is gone or reading failed.
    bool readEvents(bool& relevant);

    const int m_inotifyFd;
    const int m_stopFd;
    const FolderNameFilter m_filter;
    const ChangeNotifier m_notify;
    std::thread m_thread;
};

InotifyFolderWatch::InotifyFolderWatch(int inotifyFd, int stopFd, FolderNameFilter filter,
                                       ChangeNotifier notify)
    : m_inotifyFd(inotifyFd),
      m_stopFd(stopFd),
      m_filter(std::move(filter)),
      m_notify(std::move(notify)),
      m_thread([this] { run(); }) {}

InotifyFolderWatch::~InotifyFolderWatch() {
    // Stopping goes in this order: signal, join, then close. The thread never polls a descriptor
    // that is already closed or reused.
    const uint64_t one = 1;
    if (write(m_stopFd, &one, sizeof one) < 0) {
        // The eventfd cannot fail to take one increment; nothing to recover.
    }
    m_thread.join();
    close(m_stopFd);
    close(m_inotifyFd);
}

void InotifyFolderWatch::run() {
    runGuarded("avengine-folder-watch", [this] {
        pollfd fds[2] = {{m_inotifyFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        for (;;) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            // Stop takes precedence. Events still pending on the inotify descriptor at that moment
            // are not read or told.
            if (fds[1].revents) {
                return;
            }
            bool relevant = false;
            const bool watching = readEvents(relevant);
            // When the folder is gone, notify is still called once before the thread ends, even if
            // no filtered name matched.
            if (relevant || !watching) {
                m_notify();
            }
            if (!watching) {
                return;
            }
        }
    });
}

bool InotifyFolderWatch::readEvents(bool& relevant) {
    // The buffer is aligned so the casts to inotify_event below read correctly aligned headers.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = read(m_inotifyFd, buffer, sizeof buffer);
        if (length <= 0) {
            // A non-blocking read gives EAGAIN once everything is drained; that counts as still
            // watching. Any other error ends the watch.
            return length == 0 || errno == EAGAIN || errno == EINTR;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // IN_IGNORED arrives when the kernel drops the watch, for example after the folder is
            // deleted. The remaining events in the batch are discarded.
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                return false;
            }
            // Events with no name concern the folder itself and never count as relevant.
            if (event->len > 0 && m_filter(event->name)) {
                relevant = true;
            }
            // Each record is a header followed by len bytes of padded name, so the next one starts
            // right after the name.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace

std::unique_ptr<Watch> watchFolder(const std::string& folder, FolderNameFilter filter,
                                   ChangeNotifier notify) {
    // IN_NONBLOCK lets readEvents drain the queue without blocking once it is empty.
    const int inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotifyFd < 0) {
        return nullptr;
    }
    // IN_ONLYDIR makes a path that is not a directory fail here, so null is returned.
    if (inotify_add_watch(inotifyFd, folder.c_str(), kEvents | IN_ONLYDIR) < 0) {
        close(inotifyFd);
        return nullptr;
    }
    const int stopFd = eventfd(0, EFD_CLOEXEC);
    if (stopFd < 0) {
        close(inotifyFd);
        return nullptr;
    }
    // From here on, the watch owns and closes both descriptors; every earlier failure path closes
    // them itself.
    return std::make_unique<InotifyFolderWatch>(inotifyFd, stopFd, std::move(filter),
                                                std::move(notify));
}

}  // namespace avengine::devices
