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
DeviceManager<Interface>::~DeviceManager() = default;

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
    AVDeviceMgr::DeviceChangeCallback callback = nullptr;
    void* data = nullptr;
    {
        // Enumeration happens under the lock so that two rescans never run a backend
        // concurrently; a rescan is a few short server or ioctl round trips.
        std::lock_guard<std::mutex> lock(m_mutex);
        std::set<std::string> seen;
        for (devices::Backend* backend : m_backends) {
            for (const devices::DeviceEntry& entry : backend->enumerate()) {
                seen.insert(entry.id);
                auto known = m_byId.find(entry.id);
                if (known != m_byId.end()) {
                    changed |= !known->second->present.exchange(true);
                    continue;
                }
                std::unique_ptr<DeviceNode> node = m_factory(*backend, entry);
                if (node) {
                    m_byId[entry.id] = node.get();
                    m_devices.push_back(std::move(node));
                    changed = true;
                }
            }
        }
        for (auto& node : m_devices) {
            // Devices no backend lists (the remote sinks) are never absent.
            const std::string id = node->device()->getId();
            if (!m_fixedIds.count(id) && !seen.count(id)) {
                changed |= node->present.exchange(false);
            }
        }
        callback = m_changeCallback;
        data = m_changeData;
    }
    if (changed && callback) {
        m_callbacks.post(
            [self = this->shared_from_this(), callback, data] { callback(self.get(), data); });
    }
}

template <class Interface>
void DeviceManager<Interface>::shutdown() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shutdown = true;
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
    if (found == m_byId.end() || !found->second->present) {
        return nullptr;
    }
    return found->second->device();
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
        if (found == m_byId.end() || !found->second->present) {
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
