#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "Backend.h"
#include "CallbackThread.h"
#include "Controls.h"
#include "DeviceManager.h"
#include "Room.h"
#include "avengine/AVContext.h"
#include "media/MediaPipeline.h"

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
    Config getConfig() const override;

private:
    enum class State { Created, Starting, Started, Entering, InRoom, Exiting };

    /// What one room entry owns; made on the callback thread, dropped at exit.
    struct Entry {
        std::unique_ptr<Room> room;
        /// The own stream; null when publishing is off. Declared after the room, which it
        /// announces the stream to, and before the devices, which feed it.
        std::unique_ptr<media::MediaPipeline> pipeline;
        std::shared_ptr<AudioDeviceManager> audio;
        std::shared_ptr<VideoDeviceManager> video;
        AVRoomMulti::Delegate* delegate = nullptr;
    };

    void runEnter(AVRoomMulti::Delegate* delegate, AVRoomMulti::EnterParam param);
    void runExit(bool notify);
    std::unique_ptr<Entry> makeEntry(AVRoomMulti::Delegate* delegate,
                                     const AVRoomMulti::EnterParam& param);
    void onDeviceState(const std::string& type, bool on);
    /// Tells the own stream which sources are on (callback thread).
    void updatePipeline(Entry& entry, const std::string& type, bool on);
    bool destroying() const;

    const Config m_config;
    std::vector<std::unique_ptr<devices::Backend>> m_backends;

    mutable std::mutex m_mutex;
    State m_state = State::Created;
    /// Set when destruction begins: from then on no client callback is started.
    bool m_destroying = false;
    std::unique_ptr<AudioCtrl> m_audioCtrl;
    std::unique_ptr<VideoCtrl> m_videoCtrl;
    std::unique_ptr<Entry> m_entry;

    /// Declared last so that it is destroyed first: its queue drains and its thread ends
    /// while everything the queued tasks use still exists.
    CallbackThread m_callbacks;
};

}  // namespace avengine
