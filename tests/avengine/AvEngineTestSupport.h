#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "avengine/avengine.h"

namespace avtest {

/// The library opened by absolute path (dlopen, LoadLibraryW) and its four entry points.
class Library {
public:
    Library();
    ~Library();
    avengine::CreateContextFn create = nullptr;
    avengine::DestroyContextFn destroy = nullptr;
    avengine::EnableCrashReportFn enableCrashReport = nullptr;
    avengine::GetVersionFn version = nullptr;

private:
    void* m_handle = nullptr;
};

/// Collects what library threads report and lets the test wait for it. The wait limit only
/// keeps a broken library from hanging the run; it is not what a test asserts.
class Recorder {
public:
    void add(const std::string& event);
    /// Waits until the predicate holds over the events; false if it never did.
    bool waitFor(const std::function<bool(const std::vector<std::string>&)>& predicate);
    bool waitForEvent(const std::string& event);
    int count(const std::string& event) const;
    std::vector<std::string> events() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

/// A room delegate that records every notification as text ("enter 0", "endpoints 2 bob").
class RecordingDelegate : public avengine::AVRoomMulti::Delegate {
public:
    explicit RecordingDelegate(Recorder& recorder) : m_recorder(recorder) {}
    void onEnterRoomComplete(int result) override;
    void onExitRoomComplete() override;
    void onEndpointsUpdated(int eventId, const std::vector<std::string>& identifiers) override;
    void onCameraVideoAvailable(const std::vector<std::string>& identifiers) override;
    /// Recorded as "room event <type> <subtype>".
    void onRoomEvent(int type, int subtype, void* data) override;

private:
    Recorder& m_recorder;
};

/// Creates a context for `identifier` and waits for its start completion; null (and a test
/// failure) when the library makes none.
avengine::AVContext* startContext(Library& library, Recorder& recorder,
                                  const std::string& identifier,
                                  const std::string& userSig = std::string());

/// A started context in a room: the common set-up of most tests.
class Session {
public:
    Session(Library& library, const std::string& identifier, uint32_t relationId = 7,
            int videoRecvMode = 1);
    ~Session();
    /// Exits the room and waits for the completion.
    void exit();

    Recorder recorder;
    RecordingDelegate delegate{recorder};
    avengine::AVContext* context = nullptr;

private:
    Library& m_library;
};

/// Lists a device type into ids.
std::vector<std::string> listIds(avengine::AVDeviceMgr* manager, const std::string& type);

/// Records device-operation callbacks as "open <id> <result>" / "close <id> <result>".
void recordOperation(avengine::AVDeviceMgr* manager, avengine::AVDevice::DeviceOperation operation,
                     const std::string& deviceId, int result, void* data);

}  // namespace avtest
