/*
 * Runs the context's state machine: Created, Starting, Started, Entering, InRoom, Exiting and back
 * to Started. Each public call checks and moves the state under m_mutex, then posts the real work
 * to the callback thread, so enter, exit, device changes and uplink completions never overlap.
 * runEnter builds an Entry with makeEntry (backends, room, optional own stream, recording, device
 * managers) and joins the room; runExit tears the entry down in a fixed order and drops it. Device
 * on/off events come back through onDeviceState, which publishes to the room and feeds the own
 * stream.
 */
#include "Context.h"

#include "AudioDevices.h"
#include "ScreenDevice.h"
#include "VideoDevices.h"
#include "avengine/AVError.h"
#include "media/EncoderProfile.h"
#include "transport/RoomTransportFactory.h"

namespace avengine {

Context::Context(const Config& config) : m_config(config) {}

// Only the managers' client callbacks are cleared here. The entry itself is torn down by the
// posted exit, which the callback thread runs before it is joined, since m_callbacks is the first
// member destroyed.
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

// A second call while the first is still queued is busy; any later call is already done.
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
            // The controls are made on the callback thread, so getAudioCtrl and getVideoCtrl
            // return null until this task has run.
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
    // Only room type 2 is accepted, and the delegate must be non-null because it is told of the
    // result.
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
        // Entering makes other enters and exits busy until runEnter settles the state.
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
        // On failure the entry is destroyed as this function returns and the state goes back to
        // Started, so enterRoom may be tried again.
        if (result == kOk) {
            m_entry = std::move(entry);
            m_state = State::InRoom;
            // m_videoCtrl exists here, because start made it before the state could reach Started.
            m_videoCtrl->setRoomMedia(true, m_entry->pipeline.get(), m_entry->recording);
        } else {
            m_state = State::Started;
        }
    }
    // The delegate is told on success and on failure alike, unless destruction has begun.
    if (!destroying()) {
        delegate->onEnterRoomComplete(result);
    }
}

std::unique_ptr<Context::Entry> Context::makeEntry(AVRoomMulti::Delegate* delegate,
                                                   const AVRoomMulti::EnterParam& param) {
    auto entry = std::make_unique<Entry>();
    entry->delegate = delegate;
    // The library settings are read anew for each entry, so a change takes effect at the next one.
    entry->library = LibraryConfig::fromWorkingDirectory();
    entry->relationId = param.relationId;
    const LibraryConfig& library = entry->library;
    entry->room = std::make_unique<Room>(m_callbacks, createRoomTransport(library, m_config),
                                         delegate, m_config.identifier, param);
    media::OwnStream* pipeline = nullptr;
    // With publishing off the pipeline stays null: the recording gets no tap, microphones get no
    // sample sink, and video devices get no frame tap or capture override.
    if (library.publish) {
        Room* room = entry->room.get();
        // The raw room pointer in these callbacks stays valid for the pipeline's life, because
        // Entry declares the room before the pipeline and so destroys it after.
        entry->pipeline = media::createOwnStream(
            media::OwnStream::Settings{library.serviceUrl, library.rtmpUrl, m_config.identifier,
                                       m_config.userSig, param.relationId},
            room->getRole(), [room](const std::string& streamName) { room->setStream(streamName); },
            media::OwnStream::LinkCallbacks{[room](int error) { room->notifyStreamLost(error); },
                                            [room] { room->notifyStreamBack(); }});
        pipeline = entry->pipeline.get();
        room->setRoleListener([pipeline](const std::string& role) { pipeline->setRole(role); });
    }
    // A configured free-space file replaces the volume's real free space.
    entry->recording = std::make_shared<LocalRecording>(
        m_callbacks, pipeline ? &pipeline->recordingTap() : nullptr,
        library.recordingFreeSpaceFile.empty()
            ? media::FreeSpaceReader(media::readVolumeFreeSpace)
            : media::freeSpaceFromFile(library.recordingFreeSpaceFile));

    devices::BackendOptions backendOptions;
    backendOptions.testPatternPresenceFile = library.testPatternPresenceFile;
    backendOptions.testPatternBusy = library.testPatternBusy;
    entry->backends = devices::createBackends(backendOptions);
    std::vector<devices::Backend*> audioBackends;
    std::vector<devices::Backend*> videoBackends;
    // Every backend that does not provide audio is treated as a video backend.
    for (auto& backend : entry->backends) {
        (backend->providesAudio() ? audioBackends : videoBackends).push_back(backend.get());
    }
    const std::string identifier = m_config.identifier;
    // Both managers report device on/off through this listener, which reaches onDeviceState.
    auto listener = [this](const std::string& type, bool on) { onDeviceState(type, on); };

    entry->audio = std::make_shared<AudioDeviceManager>(
        m_callbacks, audioBackends,
        [pipeline](devices::Backend& backend,
                   const devices::DeviceEntry& device) -> std::unique_ptr<DeviceNode> {
            if (device.kind == devices::DeviceKind::Microphone) {
                devices::SampleSink samples;
                if (pipeline) {
                    samples = [pipeline](const int16_t* data, size_t count) {
                        pipeline->offerSamples(data, count);
                    };
                }
                return std::make_unique<MicrophoneDevice>(backend, device, std::move(samples));
            }
            if (device.kind == devices::DeviceKind::Speaker) {
                return std::make_unique<SpeakerDevice>(backend, device);
            }
            return nullptr;
        },
        listener);
    entry->video = std::make_shared<VideoDeviceManager>(
        m_callbacks, videoBackends,
        [identifier, pipeline, &callbacks = m_callbacks](
            devices::Backend& backend,
            const devices::DeviceEntry& device) -> std::unique_ptr<DeviceNode> {
            // With publishing on, the devices also feed the stream (a tap beside the preview)
            // and the camera captures at the stream's size and rate.
            auto tap = [pipeline](int srcType) -> VideoDelivery::FrameTap {
                if (!pipeline) {
                    return nullptr;
                }
                return [pipeline, srcType](const devices::RawFrame& raw) {
                    pipeline->offerPicture(srcType, raw.data, raw.width, raw.height);
                };
            };
            if (device.kind == devices::DeviceKind::Camera) {
                CameraDevice::CaptureOverride captureOverride;
                if (pipeline) {
                    // Overwrites the camera's capture width, height and frame rate with the
                    // stream's camera profile.
                    captureOverride = [pipeline](devices::CaptureSettings& settings) {
                        const media::VideoProfile profile = pipeline->cameraProfile();
                        settings.width = profile.width;
                        settings.height = profile.height;
                        settings.fps = profile.fps;
                    };
                }
                return std::make_unique<CameraDevice>(backend, device, identifier,
                                                      tap(kVideoSrcTypeCamera), captureOverride);
            }
            if (device.kind == devices::DeviceKind::Screen) {
                return std::make_unique<ScreenDevice>(backend, device, identifier, callbacks,
                                                      tap(kVideoSrcTypeScreen));
            }
            return nullptr;
        },
        listener);
    auto cameraSink =
        std::make_unique<RemoteVideoSink>(kDeviceTypeRemoteVideo, kVideoSrcTypeCamera);
    auto screenSink =
        std::make_unique<RemoteVideoSink>(kDeviceTypeRemoteScreenVideo, kVideoSrcTypeScreen);
    // The room stops its players when it is left, before the entry (and these sinks) goes.
    entry->room->playRemoteViews(
        library.rtmpUrl, [camera = cameraSink.get(), screen = screenSink.get()](
                             int videoSrcType, const std::string& member, devices::RawFrame& raw) {
            (videoSrcType == kVideoSrcTypeScreen ? screen : camera)->deliver(member, raw);
        });
    // The remote sinks are fixed devices, added by hand rather than found by a scan.
    entry->video->addFixedDevice(std::move(cameraSink));
    entry->video->addFixedDevice(std::move(screenSink));
    // Each manager scans once for its initial devices before it starts watching for changes.
    entry->audio->rescan();
    entry->video->rescan();
    entry->audio->startWatching();
    entry->video->startWatching();
    return entry;
}

void Context::onDeviceState(const std::string& type, bool on) {
    Room* room = nullptr;
    Entry* entry = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Events that arrive before runEnter stores the entry, or after runExit drops it, are
        // ignored. The video controls are updated under the lock, and the room and stream outside
        // it.
        if (!m_entry) {
            return;
        }
        entry = m_entry.get();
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
        // Camera, screen and microphone changes are published to the room; other device types only
        // reach updatePipeline, which ignores them.
        room->publish(MediaKind::Camera, on);
    } else if (type == kDeviceTypeLocalScreenVideo) {
        room->publish(MediaKind::Screen, on);
    } else if (type == kDeviceTypeMic) {
        room->publish(MediaKind::Audio, on);
    }
    updatePipeline(*entry, type, on);
}

void Context::updatePipeline(Entry& entry, const std::string& type, bool on) {
    media::OwnStream* pipeline = entry.pipeline.get();
    if (!pipeline) {
        return;
    }
    if (type == kDeviceTypeCamera) {
        // The camera's rate comes from the stream's own camera profile.
        pipeline->setVideoSource(kVideoSrcTypeCamera, on, pipeline->cameraProfile().fps);
    } else if (type == kDeviceTypeLocalScreenVideo) {
        // A screen device that is missing, or is not a ScreenDevice, falls back to 10 frames per
        // second.
        auto* screen = dynamic_cast<ScreenDevice*>(entry.video->getDeviceById(type));
        pipeline->setVideoSource(kVideoSrcTypeScreen, on, screen ? screen->captureRate() : 10);
    } else if (type == kDeviceTypeMic) {
        pipeline->setMicrophone(on);
    }
}

int Context::exitRoom() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An exit is refused while an entry or exit is in progress, and also outside a room.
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

// notify is false only for the exit posted by the destructor.
void Context::runExit(bool notify) {
    // Before anything else: a running uplink test ends at once and is told before the exit.
    endUplinkTest();
    Entry* entry = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        entry = m_entry.get();
    }
    // With no entry (the destructor's exit outside a room) there is nothing to close, and the
    // state is left as it is.
    if (!entry) {
        return;
    }
    // Finished and told while everything it recorded from is still there.
    entry->recording->end();
    // The managers are shut down before the pipeline stops and before the room is left.
    entry->audio->shutdown();
    entry->video->shutdown();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The video controls lose their pointers to the pipeline and the recording before either
        // is stopped or dropped.
        m_videoCtrl->setRoomMedia(false, nullptr, nullptr);
    }
    // Stopped while the room is still joined, so that the end of the stream is announced.
    if (entry->pipeline) {
        entry->pipeline->stop();
    }
    entry->room->leave();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_videoCtrl->setCameraVideoSending(false);
        m_videoCtrl->setScreenVideoSending(false);
        // Back to Started, so the same context can enter again.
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
        // dropped is destroyed at the end of the function, outside the lock, so the entry's
        // destructors never run with m_mutex held.
        dropped = std::move(m_entry);
    }
}

AVRoomMulti* Context::getRoom() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns null while Exiting even though the entry still exists, so clients cannot reach a
    // room that is being left.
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

int Context::testUplink(const std::string& role, int durationMs, UplinkTestCallback callback,
                        void* data) {
    const int neededKbps = media::neededKbpsForRole(role);
    // A role for which no bandwidth is needed is rejected, as is a duration outside 500 to 10000
    // ms.
    if (neededKbps == 0 || durationMs < 500 || durationMs > 10000) {
        return kErrInvalidArgument;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != State::InRoom || !m_entry) {
        return kErrNotInRoom;
    }
    if (m_uplinkTest) {
        return kErrBusy;
    }
    auto test = std::make_unique<UplinkTest>();
    // Ids only grow, so a completion posted for an ended test never matches a later test.
    test->id = ++m_lastUplinkTestId;
    test->callback = callback;
    test->data = data;
    test->neededKbps = neededKbps;
    // The probe's thread only posts here and never takes m_mutex, so starting it under the
    // lock cannot deadlock.
    test->probe = media::startUplinkMeasurement(
        media::UplinkMeasurement::Settings{m_entry->library.serviceUrl, m_entry->library.probeUrl,
                                           m_config.identifier, m_config.userSig,
                                           m_entry->relationId, durationMs},
        [this, id = test->id](int result, int measuredKbps) {
            // The result crosses to the callback thread, where it is matched against the running
            // test by id.
            m_callbacks.post(
                [this, id, result, measuredKbps] { completeUplinkTest(id, result, measuredKbps); });
        });
    m_uplinkTest = std::move(test);
    return kOk;
}

void Context::completeUplinkTest(uint64_t id, int result, int measuredKbps) {
    std::unique_ptr<UplinkTest> test;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A test already ended by the exit has left m_uplinkTest empty or replaced, so this late
        // result is dropped.
        if (m_uplinkTest && m_uplinkTest->id == id) {
            test = std::move(m_uplinkTest);
        }
    }
    if (test) {
        finishUplinkTest(std::move(test), result, measuredKbps);
    }
}

void Context::endUplinkTest() {
    std::unique_ptr<UplinkTest> test;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        test = std::move(m_uplinkTest);
    }
    if (test) {
        finishUplinkTest(std::move(test), kErrNotInRoom, 0);
    }
}

void Context::finishUplinkTest(std::unique_ptr<UplinkTest> test, int result, int measuredKbps) {
    // Joined here: a probe that reported has ended already; one the exit ends stops within
    // about 0.1 s. Its own completion, if it was just posted, then finds no test.
    test->probe.reset();
    UplinkTestResult outcome;
    outcome.result = result;
    // For example, an exit during a test reports kErrNotInRoom with 0 measured and the role's
    // needed rate.
    outcome.measuredKbps = result == kOk ? measuredKbps : 0;
    outcome.neededKbps = test->neededKbps;
    // Told even while the context is destroyed: every accepted test completes exactly once,
    // and no new one can start by then.
    if (test->callback) {
        test->callback(outcome, test->data);
    }
}

AVAudioDeviceMgr* Context::getAudioDeviceMgr() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Like getRoom, this returns null outside InRoom.
    return m_state == State::InRoom && m_entry ? m_entry->audio.get() : nullptr;
}

AVVideoDeviceMgr* Context::getVideoDeviceMgr() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state == State::InRoom && m_entry ? m_entry->video.get() : nullptr;
}

AVContext::Config Context::getConfig() const {
    // Returns a copy; m_config is const, so no lock is needed.
    return m_config;
}

}  // namespace avengine
