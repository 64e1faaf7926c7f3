#pragma once

#include <map>
#include <string>
#include <vector>

#include "controller/DeviceTexts.h"
#include "session/DeviceEntry.h"

/// Decides, for one kind of device, what the client does when devices are plugged in or out
/// while it is in the room: a microphone or speaker in use that goes away is replaced by the
/// default device (else the first listed) and the teacher is told once; a camera in use that
/// goes away is kept (its last picture stays frozen in the stream) and the teacher is told once.
/// When the teacher's device comes back and he has not chosen another meanwhile, it is taken
/// back and he is told once more. The teacher's choice is never replaced by a fallback, so what
/// config.ini remembers stays his.
///
/// Plain C++, no threads of its own: the controller calls it on the GUI thread.
class DeviceFollower {
public:
    /// What the controller does after one change, in this order: close the current device,
    /// make `select` current, open the current device; then show `notice`.
    struct Step {
        /// Close the current device first (the lost one, the fallback, or the camera that is
        /// opened again).
        bool closeCurrent = false;
        /// The device to make current; empty keeps the current one.
        std::string select;
        bool open = false;
        /// What the teacher is told; empty for nothing.
        std::string notice;
    };

    explicit DeviceFollower(DeviceKind kind) : m_kind(kind) {}

    /// At the room entry: `inUseId` is the device chosen for the broadcast, `devices` the list.
    /// Forgets any loss of a former room.
    void start(const std::string& inUseId, const std::vector<DeviceEntry>& devices);
    /// The teacher picked `id` in a menu: the device to come back to from now on.
    void chosenByTeacher(const std::string& id);
    /// The teacher's device (a fallback never changes it).
    const std::string& chosenId() const { return m_chosenId; }

    /// The devices present after a change; `inUseId` is the current device and `open` whether
    /// it is open.
    Step devicesChanged(const std::vector<DeviceEntry>& devices, const std::string& inUseId,
                        bool open);

private:
    /// The default device, else the first; empty when there is none.
    static std::string replacementIn(const std::vector<DeviceEntry>& devices);
    void learnNames(const std::vector<DeviceEntry>& devices);
    std::string nameOf(const std::string& id) const;

    const DeviceKind m_kind;
    std::string m_chosenId;
    /// The teacher's device while it is gone and waited for; empty otherwise.
    std::string m_awaitedId;
    /// The device in use whose loss the teacher has been told about (once per loss).
    std::string m_reportedId;
    /// Names of every device seen in this room: a device that is gone is no longer listed.
    std::map<std::string, std::string> m_names;
};
