import QtQuick 2.5
import QtTest 1.1

TestCase {
    id: test
    name: "LiveScreen"
    width: 1185
    height: 685
    when: windowShown
    // A test case is hidden by default; the screens under test need a shown window for input.
    visible: true

    ControllerDouble { id: controller }

    // Stands in for the main window, which the live screen hides when it docks.
    QtObject {
        id: mainWindow
        property var talk_hint: null
        property int hidden: 0
        property int shown: 0
        function hide() { hidden++ }
        function show() { shown++ }
    }

    // Keeps a picture of `item` when the run asks for screenshots (VANTREL_SCREENSHOT_DIR).
    function keepPicture(item, name) {
        if (health_clock.screenshotDir !== "")
            grabImage(item).save(health_clock.screenshotDir + "/" + name + ".png")
    }

    function makeLive() {
        controller.reset()
        controller.live = false
        mainWindow.hidden = 0
        // The chat is up unless a test says otherwise (the model is shared by every test).
        connection_health.setChatConnected(true)
        var live = createTemporaryObject(Qt.createComponent("qrc:/Direct.qml"), test,
                                         { opt: controller, win_parent: mainWindow,
                                           width: 1185, height: 685 })
        verify(live)
        verify(live.talk_hint)
        return live
    }

    function cleanup() {
        if (mainWindow.talk_hint)
            mainWindow.talk_hint.hide()
    }

    function test_start_button_waits_for_the_room() {
        var live = makeLive()
        var start = findChild(live, "start_button")
        compare(start.enabled_, false)
        mouseClick(start)
        compare(live.hint_box.visible, false)
        controller.direct_isok()
        mouseClick(start)
        verify(live.hint_box.visible)
        compare(live.hint_box.text, "您是否确认开始直播？")
        compare(live.hint_box.type, 0)
    }

    function test_source_switch_data() {
        return [
            { tag: "not live", live: false, calls: [], preview: 2, locked: false },
            { tag: "live", live: true, calls: ["set_direct_data(1)"], preview: 1, locked: true }
        ]
    }

    function test_source_switch(data) {
        var live = makeLive()
        var body = live.body
        controller.live = data.live
        mouseClick(findChild(live, "source_switch"))
        compare(body.video_type, 1)
        compare(controller.callsOf("set_direct_data"), data.calls)
        compare(body.preview_src_type, data.preview)
        compare(body.switch_lock.running, data.locked)
        // Switching to the screen while live gives way to the floating window.
        compare(mainWindow.hidden, data.live ? 1 : 0)
        if (data.locked) {
            // The lock's first firing is queued by the timer itself.
            tryCompare(body, "switch_text", "切换摄像头 (20)")
            mouseClick(findChild(live, "source_switch"))
            compare(body.video_type, 1)
            compare(controller.callsOf("set_direct_data").length, 1)
            body.switch_lock.stop()
        } else {
            mouseClick(findChild(live, "source_switch"))
            compare(body.preview_src_type, 1)
            compare(controller.callsOf("set_direct_data").length, 0)
        }
    }

    function test_lock_counts_down_and_releases() {
        var live = makeLive()
        var body = live.body
        controller.live = true
        mouseClick(findChild(live, "source_switch"))
        tryCompare(body, "switch_text", "切换摄像头 (20)")
        body.switch_lock.stop()
        // Drive the remaining firings by hand: (19) … (1), then the plain label.
        for (var i = 19; i >= 1; --i) {
            body.switch_lock.triggered()
            compare(body.switch_text, "切换摄像头 (" + i + ")")
        }
        body.switch_lock.triggered()
        compare(body.switch_lock.running, false)
        compare(body.switch_text, "切换摄像头")
        compare(body.switch_count, 20)
    }

    function test_start_with_screen_docks_before_starting() {
        var live = makeLive()
        controller.direct_isok()
        live.body.video_type = 1
        mouseClick(findChild(live, "start_button"))
        mouseClick(findChild(live, "hint_ok"))
        compare(mainWindow.hidden, 1)
        verify(live.talk_hint.visible)
        compare(controller.callsOf("star_direct"), ["star_direct(1)"])
        compare(live.body.is_direct, true)
        compare(live.body.pre_hint.visible, false)
        compare(findChild(live, "start_button").text, "结束直播")
    }

    function test_a_start_without_chat_says_so_and_waiting_starts_nothing() {
        var live = makeLive()
        controller.direct_isok()
        connection_health.setChatConnected(false)
        mouseClick(findChild(live, "start_button"))
        verify(live.hint_box.text.indexOf("聊天服务器尚未连接") === 0)
        keepPicture(live, "live_start_without_chat")
        mouseClick(findChild(live, "hint_cancel"))
        compare(controller.callsOf("star_direct").length, 0)
        compare(live.body.is_direct, false)

        connection_health.setChatConnected(true)
        mouseClick(findChild(live, "start_button"))
        compare(live.hint_box.text, "您是否确认开始直播？")
        mouseClick(findChild(live, "hint_ok"))
        compare(controller.callsOf("star_direct").length, 1)
    }

    function test_stop_confirmed_ends_shows_the_summary_then_closes() {
        var live = makeLive()
        controller.direct_isok()
        live.person_num = 3
        mouseClick(findChild(live, "start_button"))
        mouseClick(findChild(live, "hint_ok"))
        // What happens while live is counted; malformed messages are not lines.
        var line = JSON.stringify({ userId: "70001", userNick: "张三", content: "老师好" })
        controller.user_talk_msg(line)
        controller.user_talk_msg(line)
        controller.user_talk_msg("not json")
        controller.user_gift(JSON.stringify({ userId: "70002", userNick: "李娜", content: "3#K线图#2#1" }))
        controller.user_living_data(JSON.stringify({ coin: 880, allOnLine: 12 }))
        controller.user_living_data(JSON.stringify({ coin: 900, allOnLine: 7 }))
        controller.getQuestionMessagesStatusSign(JSON.stringify([{ totalCount: 6, answerdCount: 3, residualCount: 1 }]))

        mouseClick(findChild(live, "start_button"))
        compare(live.hint_box.text, "您是否确认结束并关闭当前直播？")
        mouseClick(findChild(live, "hint_ok"))
        compare(controller.callsOf("end_direct").length, 1)
        compare(controller.callsOf("app_close").length, 0)
        verify(live.summary_panel.visible)
        var values = {}
        for (var i = 0; i < live.summary_panel.rows.length; ++i)
            values[live.summary_panel.rows[i].label] = live.summary_panel.rows[i].value
        compare(values["最高在线"], "12 人")
        compare(values["结束时在线"], "7 人")
        compare(values["聊天消息"], "2 条")
        compare(values["收到礼物"], "1 次，共 900 K币")
        compare(values["已答问题"], "3 个")
        compare(values["忽略问题"], "2 个")
        // Lines after the end are not counted any more.
        controller.user_talk_msg(line)
        compare(live.tally.chatLines, 2)
        // The recording's place shows once the service has told it.
        recording_files.add(["live-30001-camera.flv"])
        var last = live.summary_panel.rows[live.summary_panel.rows.length - 1]
        compare(last.label, "直播录像")
        compare(last.value, "服务端已保存 1 个录像文件：live-30001-camera.flv")
        keepPicture(live, "live_summary")

        mouseClick(findChild(live, "summary_close"))
        compare(controller.callsOf("app_close").length, 1)
    }

    function test_cancel_does_nothing() {
        var live = makeLive()
        mouseClick(findChild(live, "close_button"))
        compare(live.hint_box.text, "您是否确认退出Vantrel客户端？")
        mouseClick(findChild(live, "hint_cancel"))
        compare(live.hint_box.visible, false)
        compare(controller.callsOf("app_close").length, 0)
    }

    function test_picture_settings_call_the_role() {
        var live = makeLive()
        var body = live.body
        mouseClick(findChild(live, "settings_button"))
        verify(body.settings_menu.visible)
        verify(body.aspect_menu.visible)
        body.clarity_menu.curIndex = 1
        body.aspect_menu.curIndex = 1
        body.aspect_menu.chosen(1)
        compare(controller.callsOf("direct_change_role"), ["direct_change_role(1,1)"])
    }

    function test_device_lists_choose_the_default_data() {
        return [
            { tag: "default listed", def: "cam-b", chosen: ["set_camera(1)"], current: 1 },
            { tag: "default missing", def: "gone", chosen: [], current: 0 }
        ]
    }

    function test_device_lists_choose_the_default(data) {
        var live = makeLive()
        controller.camera_list(JSON.stringify([{ device_id: "cam-a", name: "测试图案" },
                                               { device_id: "cam-b", name: "USB 摄像头" }]), data.def)
        compare(live.body.camera_list_model.count, 2)
        compare(controller.callsOf("set_camera"), data.chosen)
        compare(controller.callsOf("set_open_camera"), ["set_open_camera(true)"])
        compare(live.body.camera_menu.curIndex, data.current)
    }

    // A plug event's lists refill the menus and mark the devices now in use; they open, close
    // and choose nothing (the controller has done that), unlike the lists of the room entry.
    function test_lists_after_a_plug_event_only_refill_the_menus() {
        var live = makeLive()
        controller.mic_list(JSON.stringify([{ device_id: "mic-a", name: "内置麦克风" }]), "mic-a")
        controller.camera_list(JSON.stringify([{ device_id: "cam-a", name: "测试图案" }]), "cam-a")
        controller.open_miced(false)
        controller.reset()
        device_notices.listsChanged(JSON.stringify([{ device_id: "mic-a", name: "内置麦克风" },
                                                    { device_id: "mic-b", name: "USB 耳麦" }]),
                                    "mic-b", JSON.stringify([]), "")
        compare(live.body.mic_list_model.count, 2)
        compare(live.body.mic_menu.curIndex, 1)
        compare(live.body.camera_list_model.count, 0)
        compare(controller.calls, [])
        compare(live.body.mic_open, false)
    }

    function test_microphone_picture_follows_the_controller() {
        var live = makeLive()
        mouseClick(findChild(live, "mic_button"))
        compare(controller.callsOf("set_open_mic"), ["set_open_mic(false)"])
        // The controller failed to close it: the picture still shows open.
        compare(live.body.mic_open, true)
        controller.open_miced(false)
        compare(live.body.mic_open, false)
    }

    function test_share_panel_closes_on_a_click_elsewhere() {
        var live = makeLive()
        mouseClick(findChild(live, "share_button"))
        verify(live.share_panel.visible)
        controller.qrCode = "qrc:/img/images/logo.png"
        mouseClick(findChild(live, "share_weixin"))
        verify(live.qr_area.visible)
        mouseClick(live, 900, 600)
        compare(live.share_panel.visible, false)
    }

    function test_logout_ends_and_hides() {
        var live = makeLive()
        live.visible = true
        controller.logout()
        compare(live.visible, false)
        compare(controller.callsOf("end_direct").length, 1)
        // The room selection's hand-over cannot bring it back.
        live.visible = true
        compare(live.visible, false)
    }
}
