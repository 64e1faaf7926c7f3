#include "DeviceManager.h"

#include "avengine/AVError.h"

namespace avengine {

template <class Interface>
DeviceManager<Interface>::DeviceManager(CallbackThread& callbacks,
                                        std::vector<devices::Backend*> backends, Factory factory,
                                        StateListener listener)
    : m_callbacks(callbacks),
      m_backends(std::move(backends)),
      m_factory(std::move(factory)),
      m_listener(std::move(listener)) {}

template <class Interface>
DeviceManager<Interface>::~DeviceManager() {
    // Joined here, before any member goes: a watcher's call uses this object.
    m_watches.clear();
}

template <class Interface>
void DeviceManager<Interface>::addFixedDevice(std::unique_ptr<DeviceNode> node) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string id = node->device()->getId();
    m_fixedIds.insert(id);
    m_byId[id] = node.get();
    m_devices.push_back(std::move(node));
}

template <class Interface>
void DeviceManager<Interface>::rescan() {
    bool changed = false;
    std::vector<DeviceNode*> gone;
    AVDeviceMgr::DeviceChangeCallback callback = nullptr;
    void* data = nullptr;
    {
        // Enumeration happens under the lock so that two rescans never run a backend
        // concurrently, nor one after the shutdown (the backends may be gone then); a rescan
        // is a few short server or ioctl round trips.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_shutdown) {
            return;
        }
        std::set<std::string> seen;
        for (devices::Backend* backend : m_backends) {
            for (const devices::DeviceEntry& entry : backend->enumerate()) {
                seen.insert(entry.id);
                auto known = m_byId.find(entry.id);
                if (known != m_byId.end()) {
                    changed |= !known->second->present.exchange(true);
                    changed |=
                        known->second->isDefault.exchange(entry.isDefault) != entry.isDefault;
                    continue;
                }
                std::unique_ptr<DeviceNode> node = m_factory(*backend, entry);
                if (node) {
                    node->isDefault = entry.isDefault;
                    m_byId[entry.id] = node.get();
                    m_devices.push_back(std::move(node));
                    changed = true;
                }
            }
        }
        for (auto& node : m_devices) {
            // Devices no backend lists (the remote sinks) are never absent.
            const std::string id = node->device()->getId();
            if (!m_fixedIds.count(id) && !seen.count(id) && node->present.exchange(false)) {
                node->isDefault = false;
                gone.push_back(node.get());
                changed = true;
            }
        }
        callback = m_changeCallback;
        data = m_changeData;
    }
    if (!changed) {
        return;
    }
    // The devices that went are stopped on the callback thread, in order with their opening
    // and closing, and before the client hears of the change.
    m_callbacks.post([self = this->shared_from_this(), gone = std::move(gone), callback, data] {
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            if (self->m_shutdown) {
                return;
            }
        }
        for (DeviceNode* node : gone) {
            node->unplugged();
        }
        if (callback) {
            callback(self.get(), data);
        }
    });
}

template <class Interface>
void DeviceManager<Interface>::startWatching() {
    std::vector<std::unique_ptr<devices::Watch>> watches;
    for (devices::Backend* backend : m_backends) {
        if (auto watch = backend->watch([this] { scheduleRescan(); })) {
            watches.push_back(std::move(watch));
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_watches = std::move(watches);
}

template <class Interface>
void DeviceManager<Interface>::scheduleRescan() {
    if (m_rescanQueued.exchange(true)) {
        return;
    }
    // Only the queued task holds the manager, never the watcher's thread: the last owner must
    // not be a thread that the destructor joins.
    m_callbacks.post([weak = this->weak_from_this()] {
        if (auto self = weak.lock()) {
            // Cleared first: an event during the rescan queues another one.
            self->m_rescanQueued = false;
            self->rescan();
        }
    });
}

template <class Interface>
void DeviceManager<Interface>::shutdown() {
    std::vector<std::unique_ptr<devices::Watch>> watches;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shutdown = true;
        watches = std::move(m_watches);
    }
    // Joined outside the lock; a watcher's call never takes it anyway.
    watches.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& node : m_devices) {
        node->close();
    }
}

template <class Interface>
int DeviceManager<Interface>::setDeviceOperationCallback(
    AVDeviceMgr::DeviceOperationCallback callback, void* data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_operationCallback = callback;
    m_operationData = data;
    return kOk;
}

template <class Interface>
int DeviceManager<Interface>::setDeviceChangeCallback(AVDeviceMgr::DeviceChangeCallback callback,
                                                      void* data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_changeCallback = callback;
    m_changeData = data;
    return kOk;
}

template <class Interface>
AVDevice* DeviceManager<Interface>::getDeviceById(const std::string& id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_byId.find(id);
    if (found == m_byId.end()) {
        return nullptr;
    }
    // An unplugged device stays findable while it is open: its close, and the completion that
    // names it, still have to reach the user.
    AVDevice* device = found->second->device();
    return found->second->present || device->isSelected() ? device : nullptr;
}

template <class Interface>
int DeviceManager<Interface>::getDeviceByType(const std::string& type, AVDevice*** devices) {
    if (!devices) {
        return -kErrInvalidArgument;
    }
    *devices = nullptr;
    rescan();
    std::vector<AVDevice*> matching;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& node : m_devices) {
            if (node->present && node->device()->getType() == type) {
                matching.push_back(node->device());
            }
        }
    }
    if (matching.empty()) {
        return 0;
    }
    *devices = new AVDevice*[matching.size()];
    std::copy(matching.begin(), matching.end(), *devices);
    return static_cast<int>(matching.size());
}

template <class Interface>
void DeviceManager<Interface>::freeDeviceArray(AVDevice** devices) {
    delete[] devices;
}

template <class Interface>
int DeviceManager<Interface>::selectInputDevice(const std::string& id, bool on) {
    return select(id, on, true);
}

template <class Interface>
int DeviceManager<Interface>::selectOutputDevice(const std::string& id, bool on) {
    return select(id, on, false);
}

template <class Interface>
int DeviceManager<Interface>::select(const std::string& id, bool on, bool input) {
    DeviceNode* node = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_byId.find(id);
        // A device that went can still be closed (it may have been open when it went).
        if (found == m_byId.end() || (on && !found->second->present)) {
            return kErrDeviceNotFound;
        }
        node = found->second;
    }
    if (node->isInput() != input) {
        return kErrDeviceNotSupported;
    }
    const auto operation = on ? AVDevice::DeviceOperationOpen : AVDevice::DeviceOperationClose;
    m_callbacks.post([self = this->shared_from_this(), node, operation, id, on] {
        int result = kOk;
        bool shutDown = false;
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            shutDown = self->m_shutdown;
        }
        if (shutDown) {
            result = kErrNotInRoom;
        } else if (on) {
            result = node->open();
        } else {
            node->close();
        }
        if (result == kOk && !shutDown) {
            self->selected(*node, on);
            self->m_listener(node->device()->getType(), on);
        }
        self->complete(operation, id, result);
    });
    return kOk;
}

template <class Interface>
void DeviceManager<Interface>::complete(AVDevice::DeviceOperation operation, const std::string& id,
                                        int result) {
    AVDeviceMgr::DeviceOperationCallback callback = nullptr;
    void* data = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        callback = m_operationCallback;
        data = m_operationData;
    }
    if (callback) {
        callback(this, operation, id, result, data);
    }
}

template class DeviceManager<AVAudioDeviceMgr>;
template class DeviceManager<AVVideoDeviceMgr>;

}  // namespace avengine
