#include "Context.h"

#include "AudioDevices.h"
#include "LocalRoomTransport.h"
#include "VideoDevices.h"
#include "avengine/AVError.h"

namespace avengine {

Context::Context(const Config& config) : m_config(config), m_backends(devices::createBackends()) {}

Context::~Context() {
    std::unique_ptr<Entry> entry;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_destroying = true;
        if (m_entry) {
            m_entry->audio->setDeviceOperationCallback(nullptr, nullptr);
            m_entry->audio->setDeviceChangeCallback(nullptr, nullptr);
            m_entry->video->setDeviceOperationCallback(nullptr, nullptr);
            m_entry->video->setDeviceChangeCallback(nullptr, nullptr);
        }
    }
    // Whatever is queued (an entry in progress included) runs first; the exit then closes
    // what it left behind.
    m_callbacks.post([this] { runExit(false); });
}

bool Context::destroying() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_destroying;
}

int Context::start(StartCompleteCallback callback, void* data) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state == State::Starting) {
            return kErrBusy;
        }
        if (m_state != State::Created) {
            return kErrAlreadyDone;
        }
        m_state = State::Starting;
    }
    m_callbacks.post([this, callback, data] {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_audioCtrl = std::make_unique<AudioCtrl>();
            m_videoCtrl = std::make_unique<VideoCtrl>();
            m_state = State::Started;
        }
        if (callback && !destroying()) {
            callback(kOk, data);
        }
    });
    return kOk;
}

int Context::enterRoom(AVRoomMulti::Delegate* delegate, const AVRoomMulti::EnterParam& param) {
    if (!delegate || param.roomType != 2) {
        return kErrInvalidArgument;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        switch (m_state) {
            case State::Created:
            case State::Starting:
                return kErrNotStarted;
            case State::Entering:
            case State::Exiting:
                return kErrBusy;
            case State::InRoom:
                return kErrAlreadyDone;
            case State::Started:
                break;
        }
        m_state = State::Entering;
    }
    m_callbacks.post([this, delegate, param] { runEnter(delegate, param); });
    return kOk;
}

void Context::runEnter(AVRoomMulti::Delegate* delegate, AVRoomMulti::EnterParam param) {
    std::unique_ptr<Entry> entry = makeEntry(delegate, param);
    const int result = entry->room->join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (result == kOk) {
            m_entry = std::move(entry);
            m_state = State::InRoom;
        } else {
            m_state = State::Started;
        }
    }
    if (!destroying()) {
        delegate->onEnterRoomComplete(result);
    }
}

std::unique_ptr<Context::Entry> Context::makeEntry(AVRoomMulti::Delegate* delegate,
                                                   const AVRoomMulti::EnterParam& param) {
    auto entry = std::make_unique<Entry>();
    entry->delegate = delegate;
    entry->room = std::make_unique<Room>(m_callbacks, std::make_unique<LocalRoomTransport>(),
                                         delegate, m_config.identifier, param);

    std::vector<devices::Backend*> audioBackends;
    std::vector<devices::Backend*> videoBackends;
    for (auto& backend : m_backends) {
        (backend->providesAudio() ? audioBackends : videoBackends).push_back(backend.get());
    }
    const std::string identifier = m_config.identifier;
    auto listener = [this](const std::string& type, bool on) { onDeviceState(type, on); };

    entry->audio = std::make_shared<AudioDeviceManager>(
        m_callbacks, audioBackends,
        [](devices::Backend& backend,
           const devices::DeviceEntry& device) -> std::unique_ptr<DeviceNode> {
            if (device.kind == devices::DeviceKind::Microphone) {
                return std::make_unique<AudioDevice<AVMicDevice>>(backend, device, kDeviceTypeMic,
                                                                  true);
            }
            if (device.kind == devices::DeviceKind::Speaker) {
                return std::make_unique<AudioDevice<AVPlayerDevice>>(backend, device,
                                                                     kDeviceTypePlayer, false);
            }
            return nullptr;
        },
        listener);
    entry->video = std::make_shared<VideoDeviceManager>(
        m_callbacks, videoBackends,
        [identifier](devices::Backend& backend,
                     const devices::DeviceEntry& device) -> std::unique_ptr<DeviceNode> {
            if (device.kind == devices::DeviceKind::Camera) {
                return std::make_unique<CameraDevice>(backend, device, identifier);
            }
            if (device.kind == devices::DeviceKind::Screen) {
                return std::make_unique<ScreenDevice>(backend, device, identifier);
            }
            return nullptr;
        },
        listener);
    entry->video->addFixedDevice(
        std::make_unique<RemoteVideoSink>(kDeviceTypeRemoteVideo, kVideoSrcTypeCamera));
    entry->video->addFixedDevice(
        std::make_unique<RemoteVideoSink>(kDeviceTypeRemoteScreenVideo, kVideoSrcTypeScreen));
    entry->audio->rescan();
    entry->video->rescan();
    return entry;
}

void Context::onDeviceState(const std::string& type, bool on) {
    Room* room = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_entry) {
            return;
        }
        room = m_entry->room.get();
        if (type == kDeviceTypeCamera) {
            m_videoCtrl->setCameraVideoSending(on);
        } else if (type == kDeviceTypeLocalScreenVideo) {
            m_videoCtrl->setScreenVideoSending(on);
        }
    }
    // Runs on the callback thread, which is also where the entry is dropped, so the room
    // cannot go away during the call.
    if (type == kDeviceTypeCamera) {
        room->publish(MediaKind::Camera, on);
    } else if (type == kDeviceTypeLocalScreenVideo) {
        room->publish(MediaKind::Screen, on);
    } else if (type == kDeviceTypeMic) {
        room->publish(MediaKind::Audio, on);
    }
}

int Context::exitRoom() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state == State::Entering || m_state == State::Exiting) {
            return kErrBusy;
        }
        if (m_state != State::InRoom) {
            return kErrNotInRoom;
        }
        m_state = State::Exiting;
    }
    m_callbacks.post([this] { runExit(true); });
    return kOk;
}

void Context::runExit(bool notify) {
    Entry* entry = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        entry = m_entry.get();
    }
    if (!entry) {
        return;
    }
    entry->audio->shutdown();
    entry->video->shutdown();
    entry->room->leave();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_videoCtrl->setCameraVideoSending(false);
        m_videoCtrl->setScreenVideoSending(false);
        m_state = State::Started;
    }
    if (notify && !destroying()) {
        entry->delegate->onExitRoomComplete();
    }
    // Dropped only after the delegate has returned, so the pointers it held stay valid
    // through its own clean-up.
    std::unique_ptr<Entry> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped = std::move(m_entry);
    }
}

AVRoomMulti* Context::getRoom() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state == State::InRoom && m_entry ? m_entry->room.get() : nullptr;
}

AVAudioCtrl* Context::getAudioCtrl() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_audioCtrl.get();
}

AVVideoCtrl* Context::getVideoCtrl() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_videoCtrl.get();
}

AVAudioDeviceMgr* Context::getAudioDeviceMgr() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state == State::InRoom && m_entry ? m_entry->audio.get() : nullptr;
}

AVVideoDeviceMgr* Context::getVideoDeviceMgr() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state == State::InRoom && m_entry ? m_entry->video.get() : nullptr;
}

AVContext::Config Context::getConfig() const {
    return m_config;
}

}  // namespace avengine
