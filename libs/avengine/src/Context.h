#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "AudioDeviceManager.h"
#include "Backend.h"
#include "CallbackThread.h"
#include "Controls.h"
#include "DeviceManager.h"
#include "LocalRecording.h"
#include "Room.h"
#include "avengine/AVContext.h"
#include "config/LibraryConfig.h"
#include "media/OwnStream.h"
#include "media/UplinkMeasurement.h"

namespace avengine {

/// The context: its state machine, the room and device managers of the current entry, and
/// the callback thread on which every completion runs.
class Context final : public AVContext {
public:
    explicit Context(const Config& config);
    /// Leaves the room without notifying the delegate, closes every device and joins every
    /// library thread.
    ~Context() override;

    int start(StartCompleteCallback callback, void* data) override;
    int enterRoom(AVRoomMulti::Delegate* delegate, const AVRoomMulti::EnterParam& param) override;
    int exitRoom() override;
    AVRoomMulti* getRoom() override;
    AVAudioCtrl* getAudioCtrl() override;
    AVVideoCtrl* getVideoCtrl() override;
    AVAudioDeviceMgr* getAudioDeviceMgr() override;
    AVVideoDeviceMgr* getVideoDeviceMgr() override;
    /// The test runs on its own thread (media::UplinkMeasurement); its result is told on the
    /// callback thread. An exit or the destruction ends a running test at once and tells it with
    /// kErrNotInRoom before anything else of the exit.
    int testUplink(const std::string& role, int durationMs, UplinkTestCallback callback,
                   void* data) override;
    Config getConfig() const override;

private:
    enum class State { Created, Starting, Started, Entering, InRoom, Exiting };

    /// What one room entry owns; made on the callback thread, dropped at exit.
    struct Entry {
        /// Made with the entry's configuration (their test hooks). Declared first: the devices
        /// and the managers' watchers use them to the end.
        std::vector<std::unique_ptr<devices::Backend>> backends;
        std::unique_ptr<Room> room;
        /// The own stream; null when publishing is off. Declared after the room, which it
        /// announces the stream to, and before the devices, which feed it.
        std::unique_ptr<media::OwnStream> pipeline;
        /// Attached to the pipeline's tap: declared after it, so it goes first.
        std::shared_ptr<LocalRecording> recording;
        std::shared_ptr<AudioDeviceManager> audio;
        std::shared_ptr<VideoDeviceManager> video;
        AVRoomMulti::Delegate* delegate = nullptr;
        /// The settings read at the entry, and the room, for the uplink test.
        LibraryConfig library;
        uint32_t relationId = 0;
    };

    /// A running uplink test and whom to tell of its end.
    struct UplinkTest {
        uint64_t id = 0;
        UplinkTestCallback callback = nullptr;
        void* data = nullptr;
        int neededKbps = 0;
        std::unique_ptr<media::UplinkMeasurement> probe;
    };

    void runEnter(AVRoomMulti::Delegate* delegate, AVRoomMulti::EnterParam param);
    void runExit(bool notify);
    std::unique_ptr<Entry> makeEntry(AVRoomMulti::Delegate* delegate,
                                     const AVRoomMulti::EnterParam& param);
    void onDeviceState(const std::string& type, bool on);
    /// Tells the own stream which sources are on (callback thread).
    void updatePipeline(Entry& entry, const std::string& type, bool on);
    bool destroying() const;
    /// The probe of test `id` finished (callback thread); nothing when the test was ended
    /// already.
    void completeUplinkTest(uint64_t id, int result, int measuredKbps);
    /// Ends the running test, if any, with kErrNotInRoom (callback thread).
    void endUplinkTest();
    /// Stops the test's probe (signal, join) and tells its result (callback thread).
    void finishUplinkTest(std::unique_ptr<UplinkTest> test, int result, int measuredKbps);

    const Config m_config;

    mutable std::mutex m_mutex;
    State m_state = State::Created;
    /// Set when destruction begins: from then on no client callback is started.
    bool m_destroying = false;
    std::unique_ptr<AudioCtrl> m_audioCtrl;
    std::unique_ptr<VideoCtrl> m_videoCtrl;
    std::unique_ptr<Entry> m_entry;
    /// At most one test at a time; ended by the exit, so it never outlives the entry.
    std::unique_ptr<UplinkTest> m_uplinkTest;
    uint64_t m_lastUplinkTestId = 0;

    /// Declared last so that it is destroyed first: its queue drains and its thread ends
    /// while everything the queued tasks use still exists.
    CallbackThread m_callbacks;
};

}  // namespace avengine
