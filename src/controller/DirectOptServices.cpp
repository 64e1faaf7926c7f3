// Sharing the broadcast, bookings, the platform notice, display-width cutting and restarting.
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>

#include "app/Globals.h"
#include "controller/DirectOpt.h"
#include "controller/DisplayText.h"
#include "controller/FailureReport.h"
#include "controller/JsonText.h"
#include "controller/ShareLinks.h"
#include "webapi/CWebApi.h"

namespace {
// Built again on each call, so links use the session's current host, share URLs, live id and user
// id.
ShareLinks shareLinks() {
    const CUserInfo& session = *g_userInfo;
    return ShareLinks{session.webHost, session.qqShareUrl, session.weiboShareUrl, session.liveId,
                      session.userId};
}
}  // namespace

// The argument is ignored, and the confirmation is shown even when no clipboard exists.
void DirectOpt::copyClipboard(QString) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(shareLinks().liveLink());
    }
    showTeacherMessage("已成功复制您的直播地址");
}

void DirectOpt::qqShare(QString, QString) {
    // Both arguments are ignored; the URL is parsed in strict mode before the browser opens it.
    QDesktopServices::openUrl(QUrl(shareLinks().qqShareUrl(), QUrl::StrictMode));
}

void DirectOpt::weiboShare(QString) {
    QDesktopServices::openUrl(QUrl(
        shareLinks().weiboShareUrl(QString::fromStdString(g_userInfo->nickName)), QUrl::StrictMode));
}

QString DirectOpt::getQRcodeShare() {
    return g_webApi != nullptr ? QString::fromStdString(g_webApi->GetQrcodeShare()) : QString();
}

QString DirectOpt::system_notice() {
    return styledJson(g_webApi != nullptr ? g_webApi->GetNotice() : Json::Value());
}

// The room is looked up by roomID; an unknown room or a missing web API shows the generic error.
bool DirectOpt::set_appointment(QString roomID, QString title, QString dateTime) {
    const auto found = g_userInfo->rooms.find(roomID.toStdString());
    if (found == g_userInfo->rooms.end() || g_webApi == nullptr) {
        showTeacherMessage("系统异常，请重新尝试。");
        return false;
    }
    const int result = g_webApi->AddProgram(found->second.roomCode, found->second.channelId,
                                            title.toStdString(), dateTime.toStdString());
    if (result == 0) {
        return true;
    }
    // -1 shows the generic error, and any other nonzero code shows the message about the booking
    // time.
    showTeacherMessage(result == -1 ? "系统异常，请重新尝试。"
                                    : "预约失败！预约时间不能超过当前系统时间。");
    return false;
}

QString DirectOpt::getAppointmentInfo(QString roomID) {
    const auto found = g_userInfo->rooms.find(roomID.toStdString());
    if (found == g_userInfo->rooms.end() || g_webApi == nullptr) {
        return QString();
    }
    return styledJson(g_webApi->GetBespeakInfo(found->second.roomCode));
}

QString DirectOpt::getLegalStr(QString value, int maxLen) { return cutToDisplayWidth(value, maxLen); }

// Starts a new detached instance with no arguments; this process is not ended here.
void DirectOpt::restart() {
    // Our own executable by its absolute path: a relative name would run whatever program of that
    // name the working directory or the search path offers.
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
}
