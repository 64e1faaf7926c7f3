import QtQuick 2.5

// Stands in for the controller where a test needs answers the real one cannot give without a
// platform and a session. Records every call as "name(arg,arg)" in `calls`.
QtObject {
    id: controller_double
    property var calls: []
    property int loginResult: 0
    property string config: ""
    property bool live: false
    property bool setRoomResult: true
    property bool appointmentResult: true
    property string appointmentInfo: ""
    property bool questionResult: true
    property bool noChat: false
    property string selfId: "teacher"
    property string qrCode: ""
    property string notice: ""
    property var m_paint: null
    property var m_preview_camera: null
    property var m_preview_desk: null
    property var m_window: null

    signal roomsData(string model)
    signal camera_list(string list, string default_camera)
    signal player_list(string list)
    signal mic_list(string list, string default_mic)
    signal user_talk_msg(string msg)
    signal user_gift(string gift)
    signal user_red_pack(string json)
    signal user_enter(string json)
    signal user_shut_msg(string msg)
    signal user_living_member(string json)
    signal user_living_data(string json)
    signal set_login_info(string name, int type)
    signal direct_isok()
    signal update_hint(string json)
    signal open_miced(bool is_open)
    signal open_cameraed(bool is_open)
    signal getQuestionMessageListSign(string msg)
    signal getQuestionMessagesStatusSign(string msg)
    signal logout()

    function record(name, args) {
        var list = calls.slice()
        list.push(name + "(" + Array.prototype.slice.call(args).join(",") + ")")
        calls = list
    }
    function callsOf(name) {
        return calls.filter(function(c) { return c.indexOf(name + "(") === 0 })
    }
    function reset() { calls = [] }

    function get_config() { record("get_config", arguments); return config }
    function direct_login(u, p, r, a) { record("direct_login", [u, r, a]); return loginResult }
    function get_rooms() { record("get_rooms", arguments) }
    function set_room(id) { record("set_room", arguments); return setRoomResult }
    function star_direct(i) { record("star_direct", arguments); return true }
    function end_direct() { record("end_direct", arguments); return true }
    function app_close() { record("app_close", arguments) }
    function restart() { record("restart", arguments) }
    function set_direct_data(i) { record("set_direct_data", arguments) }
    function set_camera(i) { record("set_camera", arguments) }
    function set_mic(i) { record("set_mic", arguments) }
    function set_open_mic(b) { record("set_open_mic", arguments) }
    function set_open_camera(b) { record("set_open_camera", arguments) }
    function send_talk_msg(m) { record("send_talk_msg", arguments) }
    function is_direct() { return live }
    function direct_change_role(s, d) { record("direct_change_role", arguments) }
    function shut_or_out(t, id, nick, pic, sex) { record("shut_or_out", arguments) }
    function system_notice() { return notice }
    function copyClipboard(t) { record("copyClipboard", arguments) }
    function qqShare(l, t) { record("qqShare", arguments) }
    function weiboShare(t) { record("weiboShare", arguments) }
    function setRoomTitle(t) { record("setRoomTitle", arguments) }
    function getLegalStr(v, n) { return v.length > n ? v.substring(0, n) : v }
    function set_appointment(id, t, dt) { record("set_appointment", arguments); return appointmentResult }
    function getQRcodeShare() { return qrCode }
    function getAppointmentInfo(id) { record("getAppointmentInfo", arguments); return appointmentInfo }
    function isAcceptUserEnterRoomMsg(b) { record("isAcceptUserEnterRoomMsg", arguments) }
    function setUserQuessionStatus(id, s) { record("setUserQuessionStatus", arguments); return questionResult }
    function isNoChat(id) { return noChat }
    function isItself(id) { return id === selfId }
}
