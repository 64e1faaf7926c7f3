import QtQuick 2.5
import QtTest 1.1

TestCase {
    id: test
    name: "RoomSelection"
    width: 847
    height: 345
    when: windowShown
    // A test case is hidden by default; the screens under test need a shown window for input.
    visible: true

    ControllerDouble { id: controller }

    readonly property string rooms: JSON.stringify([
        { roomID: "101", title: "早盘直播", state: "LIVING", pic: "", channelName: "A股" },
        { roomID: "102", title: "午后复盘", state: "OVER", pic: "", channelName: "港股" }])

    function makeSelect() {
        controller.reset()
        controller.setRoomResult = true
        controller.appointmentResult = true
        controller.appointmentInfo = ""
        var screen = createTemporaryObject(Qt.createComponent("qrc:/Direct_Select.qml"), test,
                                           { opt: controller })
        verify(screen)
        return screen
    }

    function test_rooms_fill_and_select_the_first() {
        var screen = makeSelect()
        controller.roomsData(rooms)
        compare(screen.direct_num, 2)
        compare(screen.direct_select_model.count, 2)
        compare(screen.curIndex, 0)
        compare(screen.roomID, "101")
        screen.selectRoom(1)
        compare(screen.roomID, "102")
        // A refresh selects the first room again.
        controller.roomsData(rooms)
        compare(screen.curIndex, 0)
        compare(screen.roomID, "101")
    }

    function test_empty_or_broken_room_lists_data() {
        return [
            { tag: "empty array", text: "[]", count: 0 },
            { tag: "not json", text: "oops", count: 0 },
            { tag: "null", text: "null\n", count: 0 }
        ]
    }

    function test_empty_or_broken_room_lists(data) {
        var screen = makeSelect()
        controller.roomsData(rooms)
        controller.roomsData(data.text)
        compare(screen.direct_num, data.count)
        // The rooms already shown stay.
        compare(screen.direct_select_model.count, 2)
    }

    function test_an_unreadable_room_list_offers_no_room() {
        var screen = makeSelect()
        controller.roomsData(rooms)
        controller.roomsData("")
        verify(screen.rooms_failed)
        compare(screen.direct_select_model.count, 0)
        compare(screen.roomID, "")
        verify(findChild(screen, "rooms_header").text.indexOf("获取直播间失败，请点击刷新重试") >= 0)
        verify(!findChild(screen, "live_now_button").enabled_)
        verify(!findChild(screen, "appoint_button").enabled_)
        // The refresh that works brings the rooms back.
        controller.roomsData(rooms)
        verify(!screen.rooms_failed)
        compare(screen.roomID, "101")
        verify(findChild(screen, "rooms_header").text.indexOf("您拥有2个直播间") >= 0)
        verify(findChild(screen, "live_now_button").enabled_)
    }

    function test_appointment_link_follows_the_room() {
        var screen = makeSelect()
        controller.appointmentInfo = JSON.stringify({ liveTitle: "周末特训", startLiveTime: "2026-12-12 20:00:00" })
        controller.roomsData(rooms)
        compare(screen.appointmentTitle, "周末特训")
        verify(findChild(screen, "appointment_link").visible)
        controller.appointmentInfo = ""
        screen.selectRoom(1)
        compare(screen.appointmentDateTime, "")
        compare(findChild(screen, "appointment_link").visible, false)
    }

    function test_time_lists_on_the_screen_data() {
        return [
            { tag: "10:03", h: 10, m: 3, firstHour: "10点", firstMinute: "5分", minutes: 11 },
            { tag: "10:55", h: 10, m: 55, firstHour: "11点", firstMinute: "0分", minutes: 12 },
            { tag: "23:57", h: 23, m: 57, firstHour: "23点", firstMinute: "0分", minutes: 12 }
        ]
    }

    function test_time_lists_on_the_screen(data) {
        var screen = makeSelect()
        screen.rebuildTimeLists(data.h, data.m)
        compare(screen.hour_list[0], data.firstHour)
        compare(screen.minute_list[0], data.firstMinute)
        compare(screen.minute_list.length, data.minutes)
        if (screen.hour_list.length > 1) {
            screen.hour_box.currentIndex = 1
            compare(screen.minute_list.length, 12)
            compare(screen.minute_box.currentIndex, 0)
            screen.hour_box.currentIndex = 0
            compare(screen.minute_list[0], data.firstMinute)
        }
    }

    function test_complete_appointment_data() {
        return [
            { tag: "accepted", accepted: true, dialog: false, done: true },
            { tag: "refused", accepted: false, dialog: true, done: false }
        ]
    }

    function test_complete_appointment(data) {
        var screen = makeSelect()
        controller.roomsData(rooms)
        controller.appointmentResult = data.accepted
        screen.openAppointment()
        verify(screen.appointment_dialog.visible)
        screen.appointment_title_field.text = "收盘点评"
        screen.completeAppointment()
        var call = controller.callsOf("set_appointment")[0]
        var now = new Date()
        verify(call.indexOf("set_appointment(101,收盘点评," + now.getFullYear() + "-") === 0, call)
        verify(/ \d\d:\d\d:00\)$/.test(call), call)
        compare(screen.appointment_dialog.visible, data.dialog)
        compare(screen.appointment_done_dialog.visible, data.done)
        compare(controller.callsOf("setRoomTitle").length, data.accepted ? 1 : 0)
    }

    function test_dialogs_exclude_each_other() {
        var screen = makeSelect()
        controller.roomsData(rooms)
        screen.openAppointment()
        verify(screen.appointment_dialog.visible)
        mouseClick(findChild(screen, "live_now_button"))
        compare(screen.live_now_dialog.visible, false)
    }

    function test_go_live_data() {
        return [
            { tag: "next", button: "next_button", room: true, title: "setRoomTitle(今日策略)", hidden: true },
            { tag: "skip", button: "skip_button", room: true, title: "setRoomTitle()", hidden: true },
            { tag: "refused room", button: "next_button", room: false, title: "", hidden: false }
        ]
    }

    function test_go_live(data) {
        var screen = makeSelect()
        controller.roomsData(rooms)
        controller.setRoomResult = data.room
        screen.openLiveNow()
        screen.live_title_field.text = "今日策略"
        mouseClick(findChild(screen, data.button))
        compare(controller.callsOf("set_room"), ["set_room(101)"])
        compare(screen.visible, !data.hidden)
        compare(screen.live_now_dialog.visible, !data.hidden)
        compare(controller.callsOf("setRoomTitle"), data.title === "" ? [] : [data.title])
    }

    function test_logout_closes_everything() {
        var screen = makeSelect()
        controller.roomsData(rooms)
        screen.openAppointment()
        controller.logout()
        compare(screen.visible, false)
        compare(screen.anyDialogOpen(), false)
    }
}
