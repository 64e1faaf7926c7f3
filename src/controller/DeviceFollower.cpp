#include "controller/DeviceFollower.h"

#include <algorithm>

namespace {

bool listed(const std::vector<DeviceEntry>& devices, const std::string& id) {
    return std::any_of(devices.begin(), devices.end(),
                       [&id](const DeviceEntry& entry) { return entry.id == id; });
}

}  // namespace

void DeviceFollower::start(const std::string& inUseId, const std::vector<DeviceEntry>& devices) {
    m_chosenId = inUseId;
    m_awaitedId.clear();
    m_reportedId.clear();
    m_names.clear();
    learnNames(devices);
}

void DeviceFollower::chosenByTeacher(const std::string& id) {
    m_chosenId = id;
    if (id != m_awaitedId) {
        m_awaitedId.clear();
    }
    m_reportedId.clear();
}

std::string DeviceFollower::replacementIn(const std::vector<DeviceEntry>& devices) {
    const auto isDefault = std::find_if(devices.begin(), devices.end(),
                                        [](const DeviceEntry& entry) { return entry.isDefault; });
    if (isDefault != devices.end()) {
        return isDefault->id;
    }
    return devices.empty() ? std::string() : devices.front().id;
}

void DeviceFollower::learnNames(const std::vector<DeviceEntry>& devices) {
    for (const DeviceEntry& entry : devices) {
        m_names[entry.id] = entry.name;
    }
}

std::string DeviceFollower::nameOf(const std::string& id) const {
    const auto found = m_names.find(id);
    return found != m_names.end() && !found->second.empty() ? found->second : id;
}

DeviceFollower::Step DeviceFollower::devicesChanged(const std::vector<DeviceEntry>& devices,
                                                    const std::string& inUseId, bool open) {
    learnNames(devices);
    Step step;
    const std::string replacement = replacementIn(devices);
    if (inUseId.empty()) {
        // Nothing was there to use: the first device that turns up is taken. The speaker is
        // always meant to be open; the screen decides for the microphone and the camera.
        step.select = replacement;
        step.open = !replacement.empty() && m_kind == DeviceKind::Speaker;
        if (m_chosenId.empty()) {
            m_chosenId = replacement;
        }
        return step;
    }
    if (!m_awaitedId.empty() && m_awaitedId == m_chosenId && listed(devices, m_awaitedId)) {
        // The teacher's device is back. One that stayed in use while gone (the camera, or a
        // microphone with nothing to replace it) is opened again to pick up the new one.
        step.closeCurrent = open;
        step.select = inUseId == m_awaitedId ? std::string() : m_awaitedId;
        step.open = open;
        step.notice = device_texts::restored(m_kind, nameOf(m_awaitedId));
        m_awaitedId.clear();
        m_reportedId.clear();
        return step;
    }
    if (listed(devices, inUseId)) {
        return step;
    }
    if (inUseId == m_chosenId) {
        m_awaitedId = inUseId;
    }
    if (m_reportedId != inUseId) {
        m_reportedId = inUseId;
        // A camera keeps delivering its last picture; closing it would end the picture too.
        const bool replace = m_kind != DeviceKind::Camera && !replacement.empty();
        step.notice = device_texts::lost(m_kind, nameOf(inUseId),
                                         replace ? nameOf(replacement) : std::string());
        if (replace) {
            step.closeCurrent = open;
            step.select = replacement;
            step.open = open;
        }
    } else if (m_kind != DeviceKind::Camera && !replacement.empty()) {
        // Told already that nothing could replace it; now something can.
        step.closeCurrent = open;
        step.select = replacement;
        step.open = open;
        step.notice = device_texts::nowUsing(m_kind, nameOf(replacement));
    }
    return step;
}
