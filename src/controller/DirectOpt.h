#pragma once

#include <avengine/AVDevice.h>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controller/DeviceFollower.h"
#include "controller/DeviceNotices.h"
#include "controller/LivePolling.h"
#include "controller/LocalRecording.h"
#include "controller/ShareSources.h"
#include "session/CUserInfo.h"
#include "session/DeviceEntry.h"
#include "session/ErrorInfo.h"
#include "video/PaintedItem.h"

using avengine::AVDevice;
using imcore::IMStreamRsp;

/// The one object through which QML drives the client (context property "direct_opt").
///
/// Its meta-object interface is fixed: QML and the session store rely on the order, names and
/// argument types of its signals, slots and invokables. Each flow lives in its own source file of
/// this folder; this class is the facade that QML and the session store see.
///
/// Threads: the controller runs on the GUI thread. The session store's signals arrive here queued
/// from the libraries' threads; pointer arguments of those signals are heap objects that the slot
/// takes over and deletes. The requests QML makes (and whose results it reads) block the GUI
/// thread until they finish; what runs on timers (heartbeat, audience and questions polls,
/// microphone level) runs on the live polling's threads, from the room entry to the end of the
/// broadcast, and its results arrive here queued. The old timer slots stay as entry points that
/// ask the polling for one run now.
/// Ownership: the chat timer and the live polling are the controller's own; the window and the
/// three video items belong to the QML scene and are only used here.
class DirectOpt : public QObject {
    Q_OBJECT
    Q_PROPERTY(PaintedItem* m_paint READ paint WRITE setPaint)
    // The previews are write-only for QML. Qt drops a property that has no READ accessor, so the
    // accessor exists and always answers null.
    Q_PROPERTY(PaintedItem* m_preview_desk READ writeOnlyItem WRITE setPreviewDesk)
    Q_PROPERTY(PaintedItem* m_preview_camera READ writeOnlyItem WRITE setPreviewCamera)
    Q_PROPERTY(QQuickWindow* m_window READ window)
public:
    explicit DirectOpt(QObject* parent = nullptr);
    ~DirectOpt() override;

    PaintedItem* paint() const { return m_paint.data(); }
    void setPaint(PaintedItem* item);
    void setPreviewDesk(PaintedItem* item) { m_preview_desk = item; }
    void setPreviewCamera(PaintedItem* item);
    PaintedItem* writeOnlyItem() const { return nullptr; }
    QQuickWindow* window() const { return m_window; }
    /// Start-up hands the main window over once the QML file has been loaded.
    void setWindow(QQuickWindow* window) { m_window = window; }
    /// The broadcast's polling, for start-up to follow the platform's reachability and for tests
    /// to shorten its intervals. Lives as long as the controller.
    LivePolling& livePolling() { return *m_polling; }
    /// What the live screen tells the teacher about devices that come and go; start-up publishes
    /// it to QML. Lives as long as the controller.
    DeviceNotices& deviceNotices() { return m_deviceNotices; }
    /// What the screen share shows, and the local copy of each broadcast; start-up publishes
    /// both to QML. They live as long as the controller.
    ShareSources& shareSources() { return *m_shareSources; }
    LocalRecording& localRecording() { return *m_localRecording; }

signals:
    void send();
    /// The room list as JSON; an empty text when it could not be read (the screen must not
    /// offer the rooms it showed before).
    void roomsData(QString model);
    void camera_list(QString list, QString default_camera);
    void player_list(QString list);
    void mic_list(QString list, QString default_mic);
    void user_talk_msg(QString msg);
    void user_gift(QString gift);
    void user_red_pack(QString json);
    void user_enter(QString json);
    void user_shut_msg(QString msg);
    void user_living_member(QString json);
    void user_living_data(QString json);
    void set_login_info(QString name, int type);
    void direct_isok();
    void update_hint(QString json);
    void open_miced(bool is_open);
    void open_cameraed(bool is_open);
    void getQuestionMessageListSign(QString msg);
    void getQuestionMessagesStatusSign(QString msg);
    void logout();

public slots:
    void login_back_slot(int code, QString msg);
    void forceOffline_back_slot();
    void join_group_slot(int code, QString* msg);
    void create_group_slot(int code, ErrorInfo* pInfo);
    void context_slot(int code, QString* msg);
    void enter_room_slot(int code, QString* msg);
    void push_vsback_slot(int code, IMStreamRsp* rsp);
    void push_vstop_slot(int code, QString* msg);
    void open_mic_slot(int code, AVDevice::DeviceOperation oper);
    void open_camera_slot(int code, AVDevice::DeviceOperation oper);
    void talk_im_timer();
    void hear_timer();
    void mic_agc_timer();
    void living_member();
    void askMsg_im_timer();
    QString get_config();

public:
    Q_INVOKABLE int direct_login(QString uname, QString upass, bool rember_user, bool auto_login);
    Q_INVOKABLE void get_rooms();
    Q_INVOKABLE bool set_room(QString roomID);
    Q_INVOKABLE bool star_direct(int index);
    Q_INVOKABLE bool end_direct();
    Q_INVOKABLE void app_close();
    Q_INVOKABLE void set_direct_data(int cur_index);
    Q_INVOKABLE void set_camera(int cur_index);
    Q_INVOKABLE void set_player(int cur_index);
    Q_INVOKABLE void set_mic(int cur_index);
    Q_INVOKABLE void set_open_mic(bool is_open);
    Q_INVOKABLE void set_open_camera(bool is_open);
    Q_INVOKABLE void send_talk_msg(QString msg);
    Q_INVOKABLE bool is_direct();
    Q_INVOKABLE void test();
    Q_INVOKABLE void direct_change_role(int scale, int dis);
    Q_INVOKABLE void shut_or_out(int type, QString toUserID, QString toUserNick, QString toUserPic,
                                 QString toSex);
    Q_INVOKABLE QString system_notice();
    Q_INVOKABLE void copyClipboard(QString text);
    Q_INVOKABLE void qqShare(QString link, QString title);
    Q_INVOKABLE void weiboShare(QString text);
    Q_INVOKABLE void setRoomTitle(QString title);
    Q_INVOKABLE QString getLegalStr(QString value, int maxLen);
    Q_INVOKABLE bool set_appointment(QString roomID, QString title, QString dateTime);
    Q_INVOKABLE QString getQRcodeShare();
    Q_INVOKABLE QString getAppointmentInfo(QString roomID);
    Q_INVOKABLE void isAcceptUserEnterRoomMsg(bool accept);
    Q_INVOKABLE bool setUserQuessionStatus(QString askId, QString status);
    Q_INVOKABLE void restart();
    Q_INVOKABLE bool isNoChat(QString userid);
    Q_INVOKABLE bool isItself(QString userid);

private:
    /// Ends a running broadcast (waiting up to 3 s for the service to answer the push and record
    /// stops), closes the devices, leaves IM and leaves the room, in that order. Used when the
    /// application closes and when the account was taken over elsewhere.
    void tearDown();
    /// Makes m_shareSources and m_localRecording (constructor).
    void makeSharingFacades();
    /// The title the local recording's file is named after: the one typed for this broadcast,
    /// else the room's.
    QString recordingTitle() const;
    /// Creates and starts the audio/video context; the outcome arrives in context_slot.
    void startAvContext();
    /// Asks for the CDN push of `source` (0 camera, 1 screen).
    void requestPush(int source);
    /// Rebuilds `list` from the audio/video library's devices of one kind.
    using DeviceLister = int (SdkWrapper::*)(std::vector<DeviceEntry>&);
    void refreshDeviceList(std::vector<DeviceEntry>& list, DeviceLister lister);
    /// After devices were plugged in or out while in the room: lists them again, follows the
    /// devices in use (DeviceFollower), hands QML the new lists and tells the teacher.
    void followDevices();
    /// Carries out one follower step with the wrapper's operations of that kind; returns the
    /// open's result, or -1 when nothing was opened.
    struct DeviceOperations {
        int (SdkWrapper::*close)();
        int (SdkWrapper::*select)(const std::string&);
        int (SdkWrapper::*open)();
    };
    int applyDeviceStep(const DeviceFollower::Step& step, const DeviceOperations& operations);
    /// The listed name of the current camera, else its id.
    std::string currentCameraName() const;
    /// The broadcast's fields the polling's requests need, copied out of the session store.
    LiveCallContext liveContext() const;
    /// Hands a polled question page to the session store and the screen.
    void showQuestions(const Json::Value& page);
    /// The numeric user id that goes into source-switch messages.
    long long ownNumericId() const;
    /// Shows `identifier`'s picture of `videoSrcType` when the viewers' side asks for it.
    void showPicture(const std::string& identifier, int videoSrcType);
    /// `text` for a link failure's message box, or null once the live screen is up: a lost
    /// link then shows in the connection light (ConnectionHealth) and never stops the teacher
    /// with a dialog.
    const char* unlessLive(const char* text) const;

    QPointer<QQuickWindow> m_window;
    // QML may destroy the items at any time; the guarded pointers then read null.
    QPointer<PaintedItem> m_paint;
    QPointer<PaintedItem> m_preview_desk;
    QPointer<PaintedItem> m_preview_camera;
    QTimer* m_talkTimer = nullptr;
    std::unique_ptr<LivePolling> m_polling;
    std::vector<DeviceEntry> m_micList;
    std::vector<DeviceEntry> m_playerList;
    std::vector<DeviceEntry> m_cameraList;
    DeviceFollower m_micFollower{DeviceKind::Microphone};
    DeviceFollower m_playerFollower{DeviceKind::Speaker};
    DeviceFollower m_cameraFollower{DeviceKind::Camera};
    DeviceNotices m_deviceNotices;
    std::unique_ptr<ShareSources> m_shareSources;
    std::unique_ptr<LocalRecording> m_localRecording;
    int m_currentSource = -1;  // 0 camera, 1 screen, -1 not chosen yet
    int m_pushedSource = 0;    // the source the running CDN push was started with
    bool m_live = false;
    std::uint64_t m_pushChannelId = 0;
    bool m_pushStopping = false;
    bool m_cameraRecordStarted = false;
    bool m_screenRecordStarted = false;
    bool m_micOpen = false;
    bool m_playerOpen = false;
    bool m_cameraOpen = false;
    std::string m_shownUserId;
    bool m_loggedIn = false;
    // Set when the account was taken over elsewhere: the session may no longer act.
    bool m_forcedOffline = false;
    // Push starts that failed in a row; a failed start is retried only a few times, with a pause.
    int m_pushRetries = 0;
};
