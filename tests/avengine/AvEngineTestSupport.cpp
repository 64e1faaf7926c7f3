/*
 * Implements the shared test helpers: a thread-safe event log (Recorder) that library callbacks
 * fill and tests wait on, a room delegate and a device-operation callback that turn notifications
 * into short strings, and the start-up and teardown of a context in a room. A test creates a
 * Library, then a Session, which starts the context and enters the room, blocking until "start 0"
 * and "enter 0" are recorded. Assertions then wait for other strings in the same Recorder.
 */
#include "AvEngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace avtest {

void Recorder::add(const std::string& event) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
    }
    // Notifies after releasing the mutex, so a woken waiter can take it at once.
    m_changed.notify_all();
}

bool Recorder::waitFor(const std::function<bool(const std::vector<std::string>&)>& predicate) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate runs with m_mutex held, so it must not call count or events, which lock the
    // same mutex. On the 10 s timeout, wait_for returns the predicate's last result, which is
    // false.
    return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return predicate(m_events); });
}

bool Recorder::waitForEvent(const std::string& event) {
    return waitFor([&](const std::vector<std::string>& events) {
        // Matches the event anywhere in the history, including events recorded before the call.
        return std::find(events.begin(), events.end(), event) != events.end();
    });
}

int Recorder::count(const std::string& event) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count(m_events.begin(), m_events.end(), event));
}

std::vector<std::string> Recorder::events() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

void RecordingDelegate::onEnterRoomComplete(int result) {
    m_recorder.add("enter " + std::to_string(result));
}

void RecordingDelegate::onExitRoomComplete() {
    m_recorder.add("exit");
}

void RecordingDelegate::onEndpointsUpdated(int eventId,
                                           const std::vector<std::string>& identifiers) {
    std::string text = "endpoints " + std::to_string(eventId);
    for (const auto& identifier : identifiers) {
        text += " " + identifier;
    }
    m_recorder.add(text);
}

void RecordingDelegate::onRoomEvent(int type, int subtype, void*) {
    m_recorder.add("room event " + std::to_string(type) + " " + std::to_string(subtype));
}

void RecordingDelegate::onCameraVideoAvailable(const std::vector<std::string>& identifiers) {
    std::string text = "camera available";
    for (const auto& identifier : identifiers) {
        text += " " + identifier;
    }
    m_recorder.add(text);
}

avengine::AVContext* startContext(Library& library, Recorder& recorder,
                                  const std::string& identifier, const std::string& userSig) {
    avengine::AVContext::Config config;
    // These account values are fixed for all tests; only identifier and userSig vary.
    config.sdkAppId = 1400000001;
    config.accountType = "1";
    config.appIdText = "1400000001";
    config.identifier = identifier;
    config.userSig = userSig;
    avengine::AVContext* context = library.create(&config);
    if (context == nullptr) {
        ADD_FAILURE() << "the library made no context";
        return nullptr;
    }
    // start returns at once, and its outcome arrives through the callback as "start <result>".
    EXPECT_EQ(context->start(
                  [](int result, void* data) {
                      static_cast<Recorder*>(data)->add("start " + std::to_string(result));
                  },
                  &recorder),
              0);
    EXPECT_TRUE(recorder.waitForEvent("start 0"));
    // The context is returned even if the start failed; the failed expectation is what marks the
    // test.
    return context;
}

Session::Session(Library& library, const std::string& identifier, uint32_t relationId,
                 int videoRecvMode)
    : m_library(library) {
    // When the library makes no context, the room is never entered and `context` stays null.
    context = startContext(library, recorder, identifier);
    if (context == nullptr) {
        return;
    }
    avengine::AVRoomMulti::EnterParam param;
    param.relationId = relationId;
    param.videoRecvMode = videoRecvMode;
    EXPECT_EQ(context->enterRoom(&delegate, param), 0);
    EXPECT_TRUE(recorder.waitForEvent("enter 0"));
}

Session::~Session() {
    // The destructor body runs before the members are destroyed, so the context is gone before the
    // delegate and recorder that its callbacks write to.
    m_library.destroy(context);
}

void Session::exit() {
    // An ASSERT in a void function returns from exit on failure, which skips the wait.
    ASSERT_EQ(context->exitRoom(), 0);
    ASSERT_TRUE(recorder.waitForEvent("exit"));
}

std::vector<std::string> listIds(avengine::AVDeviceMgr* manager, const std::string& type) {
    avengine::AVDevice** devices = nullptr;
    // The library fills `devices`; the array goes back through freeDeviceArray once the ids are
    // copied.
    const int count = manager->getDeviceByType(type, &devices);
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
        ids.push_back(devices[i]->getId());
    }
    manager->freeDeviceArray(devices);
    return ids;
}

void recordOperation(avengine::AVDeviceMgr*, avengine::AVDevice::DeviceOperation operation,
                     const std::string& deviceId, int result, void* data) {
    // Any operation other than open is recorded as "close".
    const char* verb = operation == avengine::AVDevice::DeviceOperationOpen ? "open " : "close ";
    static_cast<Recorder*>(data)->add(verb + deviceId + " " + std::to_string(result));
}

}  // namespace avtest
