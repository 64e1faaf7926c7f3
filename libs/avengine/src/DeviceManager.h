#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "CallbackThread.h"
#include "DeviceNode.h"
#include "avengine/AVDeviceMgr.h"

namespace avengine {

/// A device manager over a set of backends; Interface is AVAudioDeviceMgr or
/// AVVideoDeviceMgr. Devices are made from the backends' listings the first time they are
/// seen and kept (marked absent when they disappear) so pointers handed out stay valid.
///
/// While it watches (startWatching up to shutdown), the backends' plug events make it list
/// again on the callback thread: a burst of events before that rescan has begun costs one
/// rescan. A rescan that finds the set of present devices or the default devices changed
/// tells the devices that went (unplugged()) and then the change callback, both on the
/// callback thread.
template <class Interface>
class DeviceManager : public Interface,
                      public std::enable_shared_from_this<DeviceManager<Interface>> {
public:
    /// Makes the device for a listing entry, or null when the entry is not of this manager.
    using Factory =
        std::function<std::unique_ptr<DeviceNode>(devices::Backend&, const devices::DeviceEntry&)>;
    /// Told, on the callback thread, when a device of the given type was opened or closed.
    using StateListener = std::function<void(const std::string& type, bool on)>;

    /// The backends must outlive the manager's shutdown (or its destruction when it never
    /// shut down).
    DeviceManager(CallbackThread& callbacks, std::vector<devices::Backend*> backends,
                  Factory factory, StateListener listener);
    /// Stops the watchers.
    ~DeviceManager() override;

    /// Adds a device that no backend lists (the remote video sinks).
    void addFixedDevice(std::unique_ptr<DeviceNode> node);
    /// Re-reads the backends' listings; tells the devices that went and calls the change
    /// callback (on the callback thread) when the set or a default changed. Does nothing after
    /// shutdown.
    void rescan();
    /// Starts the backends' watchers; call once, after the first rescan, on a manager owned by
    /// a shared_ptr.
    void startWatching();
    /// Stops the watchers and closes every device without operation callbacks; later
    /// selections complete with kErrNotInRoom. Runs on the callback thread.
    void shutdown();

    int setDeviceOperationCallback(AVDeviceMgr::DeviceOperationCallback callback,
                                   void* data) override;
    int setDeviceChangeCallback(AVDeviceMgr::DeviceChangeCallback callback, void* data) override;
    AVDevice* getDeviceById(const std::string& id) override;
    int getDeviceByType(const std::string& type, AVDevice*** devices) override;
    void freeDeviceArray(AVDevice** devices) override;
    int selectInputDevice(const std::string& id, bool on) override;
    int selectOutputDevice(const std::string& id, bool on) override;

protected:
    /// A device was opened (on) or closed by a selection that succeeded; on the callback
    /// thread, before the operation callback.
    virtual void selected(DeviceNode& node, bool on) {
        (void)node;
        (void)on;
    }

private:
    int select(const std::string& id, bool on, bool input);
    void complete(AVDevice::DeviceOperation operation, const std::string& id, int result);
    /// A watcher's call (on its thread): queues one rescan unless one is queued already.
    void scheduleRescan();

    CallbackThread& m_callbacks;
    const std::vector<devices::Backend*> m_backends;
    const Factory m_factory;
    const StateListener m_listener;

    std::mutex m_mutex;
    /// Devices in the order they were first listed.
    std::vector<std::unique_ptr<DeviceNode>> m_devices;
    std::map<std::string, DeviceNode*> m_byId;
    std::set<std::string> m_fixedIds;
    bool m_shutdown = false;
    AVDeviceMgr::DeviceOperationCallback m_operationCallback = nullptr;
    void* m_operationData = nullptr;
    AVDeviceMgr::DeviceChangeCallback m_changeCallback = nullptr;
    void* m_changeData = nullptr;

    /// Set from a watcher's call until the queued rescan begins.
    std::atomic<bool> m_rescanQueued{false};
    /// Guarded by m_mutex; moved out (and so stopped) at shutdown. Declared last: destroyed
    /// first, so no watcher thread runs while the other members go.
    std::vector<std::unique_ptr<devices::Watch>> m_watches;
};

using VideoDeviceManager = DeviceManager<AVVideoDeviceMgr>;

}  // namespace avengine
