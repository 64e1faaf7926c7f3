import QtQuick 2.5
import QtTest 1.1
import an.qml.Controls 1.0

TestCase {
    name: "ControllerInterface"

    Paint_Bitmap { id: paintItem; m_videoSrcType: 1 }
    Paint_Bitmap { id: deskItem; m_videoSrcType: 2 }

    readonly property var signalNames: [
        "send", "roomsData", "camera_list", "player_list", "mic_list", "user_talk_msg",
        "user_gift", "user_red_pack", "user_enter", "user_shut_msg", "user_living_member",
        "user_living_data", "set_login_info", "direct_isok", "update_hint", "open_miced",
        "open_cameraed", "getQuestionMessageListSign", "getQuestionMessagesStatusSign", "logout"
    ]

    function test_every_signal_can_be_connected() {
        for (var i = 0; i < signalNames.length; ++i) {
            var sig = direct_opt[signalNames[i]]
            verify(sig !== undefined, signalNames[i])
            var handler = function() {}
            sig.connect(handler)
            sig.disconnect(handler)
        }
    }

    function test_video_items_are_write_only() {
        direct_opt.m_paint = paintItem
        direct_opt.m_preview_desk = deskItem
        direct_opt.m_preview_camera = paintItem
        compare(direct_opt.m_paint, paintItem)
        // Write-only: reading gives nothing back, never the item that was set.
        verify(!direct_opt.m_preview_desk)
        verify(!direct_opt.m_preview_camera)
        compare(direct_opt.m_window, null)
    }

    function test_invokables_answer_without_a_session() {
        // Nothing is logged in: every call must return at once with its "not done" value.
        compare(typeof direct_opt.get_config(), "string")
        compare(direct_opt.is_direct(), false)
        direct_opt.get_rooms()
        message_boxes.clear()
        compare(direct_opt.set_room("1"), false)
        compare(message_boxes.last(), "直播间列表为空!")
        compare(direct_opt.star_direct(0), false)
        compare(direct_opt.end_direct(), false)
        direct_opt.set_direct_data(0)
        direct_opt.set_camera(0)
        direct_opt.set_player(0)
        direct_opt.set_mic(0)
        direct_opt.set_open_mic(true)
        direct_opt.set_open_camera(true)
        direct_opt.send_talk_msg("hello")
        direct_opt.test()
        direct_opt.direct_change_role(0, 0)
        direct_opt.shut_or_out(0, "u1", "nick", "pic", "1")
        compare(typeof direct_opt.system_notice(), "string")
        direct_opt.setRoomTitle("title")
        compare(typeof direct_opt.getLegalStr("abc", 10), "string")
        compare(direct_opt.set_appointment("1", "title", "2026-12-12 10:00"), false)
        compare(typeof direct_opt.getQRcodeShare(), "string")
        compare(typeof direct_opt.getAppointmentInfo("1"), "string")
        direct_opt.isAcceptUserEnterRoomMsg(true)
        compare(direct_opt.setUserQuessionStatus("1", "1"), false)
        compare(direct_opt.isNoChat("u1"), false)
        compare(direct_opt.isItself("u1"), false)
        direct_opt.app_close()
        compare(direct_opt.is_direct(), false)
        // copyClipboard, qqShare, weiboShare and restart reach the desktop (clipboard, browser,
        // a new process); their presence is what QML relies on here.
        compare(typeof direct_opt.copyClipboard, "function")
        compare(typeof direct_opt.qqShare, "function")
        compare(typeof direct_opt.weiboShare, "function")
        compare(typeof direct_opt.restart, "function")
    }

    function test_direct_login_is_an_int_result() {
        compare(typeof direct_opt.direct_login("", "", false, false), "number")
    }
}
