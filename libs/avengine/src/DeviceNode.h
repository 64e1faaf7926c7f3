#pragma once

#include <atomic>
#include <string>

#include "Backend.h"
#include "avengine/AVDevice.h"

namespace avengine {

/// The library's side of a device: what its manager needs besides the public interface.
/// open(), close() and unplugged() run on the context's callback thread only.
class DeviceNode {
public:
    virtual ~DeviceNode() = default;
    virtual AVDevice* device() = 0;
    /// True for devices opened by input selection (cameras, screen, microphones).
    virtual bool isInput() const = 0;
    /// Starts the device; returns 0 or an AVError. Opening an open device returns 0.
    virtual int open() = 0;
    /// Stops the device; closing a closed device does nothing.
    virtual void close() = 0;
    /// The device has gone from its backend's listing. An open device stops its backend
    /// stream and stays open (selected) until it is closed; what it then delivers is up to
    /// the device. The default leaves the device as it is.
    virtual void unplugged() {}

    /// Whether the device was present at the last enumeration; absent devices are not found.
    std::atomic<bool> present{true};
    /// Whether the backend named it the default of its kind at the last enumeration.
    std::atomic<bool> isDefault{false};
};

/// Identity and open state shared by every device class; Interface is the public device
/// interface the class implements.
template <class Interface>
class DeviceBase : public Interface, public DeviceNode {
public:
    DeviceBase(std::string id, std::string type, AVDevice::Info info, bool input)
        : m_id(std::move(id)), m_type(std::move(type)), m_info(std::move(info)), m_input(input) {}

    std::string getId() const override { return m_id; }
    std::string getType() const override { return m_type; }
    AVDevice::Info getInfo() const override {
        AVDevice::Info info = m_info;
        info.isDefault = isDefault;
        return info;
    }
    bool isSelected() const override { return m_open; }
    AVDevice* device() override { return this; }
    bool isInput() const override { return m_input; }

protected:
    const std::string m_id;
    const std::string m_type;
    /// Name and backend; the default flag comes from the node's isDefault.
    const AVDevice::Info m_info;
    const bool m_input;
    std::atomic<bool> m_open{false};
};

}  // namespace avengine
