/*
 * Every entry point here is an empty body: slots and timers return at once, and methods that
 * answer return -1, false, an empty QString or, for getLegalStr, the value unchanged. Slots that
 * are handed a heap-allocated QString or ErrorInfo delete it, because the slot owns that object.
 * Nothing here touches the session, the web API or the audio/video wrapper.
 */
#include "controller/DirectOpt.h"

// The flows behind these entry points arrive with the web API, IM and audio/video layers.

void DirectOpt::login_back_slot(int, QString) {}
// The slot owns msg, so it is freed even though nothing reads it.
void DirectOpt::join_group_slot(int, QString* msg) {
    delete msg;
}
void DirectOpt::create_group_slot(int, ErrorInfo* pInfo) {
    delete pInfo;
}
void DirectOpt::context_slot(int, QString* msg) {
    delete msg;
}
void DirectOpt::enter_room_slot(int, QString* msg) {
    delete msg;
}
void DirectOpt::push_vsback_slot(int, IMStreamRsp*) {}
void DirectOpt::push_vstop_slot(int, QString* msg) {
    delete msg;
}
void DirectOpt::open_mic_slot(int, AVDevice::DeviceOperation) {}
void DirectOpt::open_camera_slot(int, AVDevice::DeviceOperation) {}
void DirectOpt::talk_im_timer() {}
void DirectOpt::hear_timer() {}
void DirectOpt::mic_agc_timer() {}
void DirectOpt::living_member() {}
void DirectOpt::askMsg_im_timer() {}
// -1 is the same value the full login returns when both name and password are empty.
int DirectOpt::direct_login(QString, QString, bool, bool) {
    return -1;
}
void DirectOpt::get_rooms() {}
bool DirectOpt::set_room(QString) {
    return false;
}
bool DirectOpt::star_direct(int) {
    return false;
}
bool DirectOpt::end_direct() {
    return false;
}
void DirectOpt::set_direct_data(int) {}
void DirectOpt::set_camera(int) {}
void DirectOpt::set_player(int) {}
void DirectOpt::set_mic(int) {}
void DirectOpt::set_open_mic(bool) {}
void DirectOpt::set_open_camera(bool) {}
void DirectOpt::send_talk_msg(QString) {}
void DirectOpt::direct_change_role(int, int) {}
void DirectOpt::shut_or_out(int, QString, QString, QString, QString) {}
QString DirectOpt::system_notice() {
    return QString();
}
void DirectOpt::copyClipboard(QString) {}
void DirectOpt::qqShare(QString, QString) {}
void DirectOpt::weiboShare(QString) {}
void DirectOpt::setRoomTitle(QString) {}
// Returns the text uncut, whatever the limit.
QString DirectOpt::getLegalStr(QString value, int) {
    return value;
}
bool DirectOpt::set_appointment(QString, QString, QString) {
    return false;
}
QString DirectOpt::getQRcodeShare() {
    return QString();
}
QString DirectOpt::getAppointmentInfo(QString) {
    return QString();
}
void DirectOpt::isAcceptUserEnterRoomMsg(bool) {}
bool DirectOpt::setUserQuessionStatus(QString, QString) {
    return false;
}
void DirectOpt::restart() {}
bool DirectOpt::isNoChat(QString) {
    return false;
}
bool DirectOpt::isItself(QString) {
    return false;
}
