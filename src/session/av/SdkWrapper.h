#pragma once

#include <avengine/avengine.h>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/SharedLibrary.h"
#include "session/DeviceEntry.h"

class CUserInfo;
class PaintedItem;

/// The client's one way into the audio/video library: loads it at run time (by absolute path next
/// to the executable) when the context is first created or the crash report turned on, not at
/// start-up: the library and the codecs it links take about 30 ms to load, which the login screen
/// need not wait for. It starts the context, enters the broadcast's room as its delegate, keeps the
/// device lists and the current devices, opens and closes them, and hands video frames to the
/// video items.
///
/// Results reach the controller only through the session store's signals (context_back,
/// enter_room_back, open_mic_back, open_camera_back, stream_lost_back, stream_restored_back,
/// devices_changed_back, uplink_tested_back, share_target_lost_back, local_recording_ended_back).
/// Operations answer 0 on success, 1 when the library, the context, a control or a device manager
/// is missing (nothing is called then), 1301 when a device id is empty or not listed, 1004 for a
/// malformed view request, else the library's code.
///
/// Threads: operations are called on the GUI thread. The delegate notifications, the device
/// callbacks and the frame handlers run on library threads; the video targets and the shown user
/// id are therefore guarded (atomics and a lock). Owned by the session store.
class SdkWrapper : public avengine::AVRoomMulti::Delegate {
public:
    explicit SdkWrapper(CUserInfo& session);
    ~SdkWrapper() override;
    SdkWrapper(const SdkWrapper&) = delete;
    SdkWrapper& operator=(const SdkWrapper&) = delete;

    /// Turns on the library's crash report; nothing when the library is missing.
    void enableCrashReport();
    /// Creates the context from the session store's avConfig unless one exists; 0.
    int createContext();
    /// Starts the context; the outcome arrives as context_back.
    int startContext();
    /// Enters the room of the session store's roomCode; the outcome arrives as enter_room_back.
    int enterRoom();
    int exitRoom();
    /// The room's information record (for push and record requests); false outside a room.
    bool roomInfo(avengine::AVRoom::Info& info) const;
    avengine::AVEndpoint* getEndpoint(const std::string& identifier);
    int requestViews(const std::vector<std::string>& identifiers,
                     const std::vector<avengine::AVRoomMulti::View>& views);
    /// The views the room granted last (parallel lists, in request order), less those whose
    /// members left or stopped that video since. Any thread.
    void requestedViews(std::vector<std::string>& identifiers,
                        std::vector<avengine::AVRoomMulti::View>& views) const;
    /// Shows `identifier`'s camera (1) or screen (2) video; -1 when the member has no video,
    /// else 0. Updates the session store's viewUserId and viewSrcType.
    int selectRemoteView(const std::string& identifier, int videoSrcType);
    int changeRole(const std::string& role);
    /// Which picture the own stream carries: avengine::kVideoSrcTypeCamera or
    /// kVideoSrcTypeScreen. 1 before the context has started, else the library's code.
    int selectSendingSource(int videoSrcType);
    /// The own stream's figures; false outside a room or before the context has started. Any
    /// thread; it may wait while the library switches the stream's sources.
    bool streamStats(avengine::AVStreamStats& stats) const;

    /// Lists into `target` (appending), with each device's name and default mark.
    int listMics(std::vector<DeviceEntry>& target);
    int listPlayers(std::vector<DeviceEntry>& target);
    int listCameras(std::vector<DeviceEntry>& target);
    int selectMic(const std::string& deviceId);
    int selectPlayer(const std::string& deviceId);
    int selectCamera(const std::string& deviceId);
    std::string currentMicId() const;
    std::string currentPlayerId() const;
    std::string currentCameraId() const;
    /// Lists the three kinds again into the wrapper's own lists, so that devices plugged in since
    /// the room entry can be selected; the current ids stay, even when their device is gone (an
    /// unplugged open device can still be closed). 1 outside a room, else 0.
    int relistDevices();

    int openMic();
    int closeMic();
    int openPlayer();
    int closePlayer();
    int openCamera();
    int closeCamera();
    int openScreen(int setting, int left, int top, int right, int bottom, int frameRate);
    int closeScreen();
    /// After a microphone opened: the audio control's fifth switch on, the third on, the first off.
    int setAudioSwitches();

    /// The open microphone's latest 50 ms level; false outside a room (level untouched). Never
    /// waits for the device; meant to be polled from the GUI thread as often as a meter draws.
    bool micLevel(avengine::AVAudioLevel& level) const;
    /// Plays a sine tone through the open speaker: 1 outside a room, else the library's code
    /// (kErrNotStarted when no speaker is open).
    int playTestTone(int frequencyHz, int durationMs);
    /// Measures the upload to the media server under the room's stream key for the quality role
    /// in use (see changeRole) over `durationMs`; the outcome arrives once as
    /// uplink_tested_back. 1 before the context exists, else the library's code (kErrNotInRoom
    /// outside a room, kErrBusy while a test runs).
    int testUplink(int durationMs);
    /// The quality role last asked for in this room ("SD" after the entry, the library's default).
    std::string currentRole() const;

    /// The monitors and windows the screen capture can show; 1 or 1301 outside a room, else the
    /// library's code.
    int listCaptureSources(std::vector<avengine::AVCaptureSource>& sources);
    /// A picture of a source scaled to fit maxWidth x maxHeight (BGR24). Called from the picture
    /// loader's threads while the GUI thread goes on using the wrapper: the capture itself runs
    /// outside the wrapper's lock.
    int captureThumbnail(const std::string& sourceId, int maxWidth, int maxHeight,
                         std::vector<uint8_t>& bgr, int& width, int& height);
    /// What the screen capture shows; an open capture goes over at once. A closed shared window
    /// arrives as share_target_lost_back. 1 or 1301 outside a room, else the library's code.
    int setCaptureTarget(const avengine::AVCaptureTarget& target);
    /// The client's own top-level windows, which the screen capture leaves out (where the window
    /// system cannot do it itself). Kept across room entries and applied whenever the capture
    /// device exists.
    void setExcludedWindows(std::vector<uint64_t> nativeWindowIds);
    /// Records the published stream to the MP4 file at `path` (see the library's
    /// startLocalRecording); its end arrives once as local_recording_ended_back. 1 before the
    /// context has started, else the library's code.
    int startLocalRecording(const std::string& path, uint64_t minFreeBytes);
    /// Finishes the file; the end follows as local_recording_ended_back. 1 before the context
    /// has started, else the library's code (kErrNotStarted when none runs).
    int stopLocalRecording();

    /// Where frames go. Set from the GUI thread whenever QML hands the controller its items;
    /// read by the frame handlers on library threads. The items belong to the QML scene.
    void setVideoItems(PaintedItem* paint, PaintedItem* previewCamera);
    /// The member whose remote picture the main item shows.
    void setShownUserId(const std::string& identifier);

    // Room delegate notifications; called by the library on its threads.
    void onEnterRoomComplete(int result) override;
    void onExitRoomComplete() override;
    void onEndpointsUpdated(int eventId, const std::vector<std::string>& identifiers) override;
    void onCameraVideoAvailable(const std::vector<std::string>& identifiers) override;
    /// The own stream's loss and return become the session store's stream_lost_back and
    /// stream_restored_back; other room events are ignored.
    void onRoomEvent(int type, int subtype, void* data) override;

private:
    CUserInfo& m_session;
    /// Loads the library and looks up its entry points, once; GUI thread.
    void loadLibrary();

    bool m_loadTried = false;
    platform::SharedLibrary m_library;
    avengine::CreateContextFn m_createContext = nullptr;
    avengine::DestroyContextFn m_destroyContext = nullptr;
    avengine::EnableCrashReportFn m_enableCrashReport = nullptr;
    avengine::GetVersionFn m_getVersion = nullptr;
    avengine::AVContext* m_context = nullptr;

    // Library callbacks; `data` is the wrapper. They run on library threads.
    static void onStartComplete(int result, void* data);
    static void onDeviceOperation(avengine::AVDeviceMgr* manager,
                                  avengine::AVDevice::DeviceOperation operation,
                                  const std::string& deviceId, int result, void* data);
    static void onDeviceChange(avengine::AVDeviceMgr* manager, void* data);
    static void onUplinkTested(const avengine::AVContext::UplinkTestResult& result, void* data);
    static void onCaptureTargetLost(const std::string& monitorSourceId, void* data);
    static void onLocalRecordingEnded(int result, const std::vector<std::string>& files,
                                      void* data);
    static void onLocalFrame(const avengine::VideoFrame* frame, void* data);
    static void onRemoteFrame(const avengine::VideoFrame* frame, void* data);
    static void onViewsRequested(const std::vector<std::string>& identifiers,
                                 const std::vector<avengine::AVRoomMulti::View>& views, int result,
                                 void* data);

    void handleStartComplete(int result);
    void handleDeviceOperation(avengine::AVDeviceMgr* manager,
                               avengine::AVDevice::DeviceOperation operation,
                               const std::string& deviceId, int result);
    void handleLocalFrame(const avengine::VideoFrame& frame);
    void handleRemoteFrame(const avengine::VideoFrame& frame);

    // The helpers below expect m_stateLock to be held by the caller.
    bool controlsReady() const;
    bool devicesReady() const;
    void attachRemoteSink(const char* deviceId);
    int listLocked(avengine::AVDeviceMgr* manager, const char* type,
                   std::vector<DeviceEntry>& target);
    int audioSelection(const std::string& deviceId, bool input, bool on);
    int screenPreconditions(avengine::AVScreenVideoDevice*& screen);
    /// Hands the capture device the excluded windows and the lost-target callback.
    void prepareScreenLocked(avengine::AVScreenVideoDevice& screen);

    // Guards the room, the controls, the managers, the device lists and the current ids: they are
    // set by completions on the library's callback thread and used by operations on the GUI
    // thread. Holding it across a library call also keeps the exit completion (which must take
    // it) from letting the library drop the managers while an operation still uses them. Frame
    // handlers never take it, so a preview-callback replacement made under it cannot deadlock.
    mutable std::mutex m_stateLock;
    avengine::AVRoomMulti* m_room = nullptr;
    avengine::AVAudioCtrl* m_audioCtrl = nullptr;
    avengine::AVVideoCtrl* m_videoCtrl = nullptr;
    avengine::AVAudioDeviceMgr* m_audioMgr = nullptr;
    avengine::AVVideoDeviceMgr* m_videoMgr = nullptr;
    std::vector<DeviceEntry> m_mics;
    std::vector<DeviceEntry> m_players;
    std::vector<DeviceEntry> m_cameras;
    std::string m_micId;
    std::string m_playerId;
    std::string m_cameraId;
    std::string m_role = "SD";
    std::vector<uint64_t> m_excludedWindows;
    // Held shared while a picture for the share picker is taken outside m_stateLock (a capture
    // and its scaling take tens of milliseconds, which the GUI thread's meter polls must not wait
    // for), and exclusively by the exit's completion, after which the devices are gone. Taken
    // before m_stateLock.
    std::shared_mutex m_screenPictures;

    // Set by the device-operation callbacks; the screen flag is read by every screen frame.
    std::atomic<bool> m_micOpen{false};
    std::atomic<bool> m_playerOpen{false};
    std::atomic<bool> m_cameraOpen{false};
    std::atomic<bool> m_screenOpen{false};

    // The views last granted by the room; read by the remote-frame handler on capture threads.
    mutable std::mutex m_viewLock;
    std::vector<std::string> m_requestedIds;
    std::vector<avengine::AVRoomMulti::View> m_requestedViews;

    std::atomic<PaintedItem*> m_paint{nullptr};
    std::atomic<PaintedItem*> m_previewCamera{nullptr};
    mutable std::mutex m_shownUserLock;
    std::string m_shownUserId;
};
