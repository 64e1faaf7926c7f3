import QtQuick 2.5
import QtTest 1.1

// The pre-flight check's dialog, the live screen's microphone meter and its notices, with the
// client's own meter and check objects over a library double ("av_double").
TestCase {
    id: test
    name: "Preflight"
    width: 1185
    height: 685
    when: windowShown
    visible: true

    ControllerDouble { id: controller }

    QtObject {
        id: mainWindow
        property var talk_hint: null
        function hide() {}
        function show() {}
    }

    function keepPicture(item, name) {
        if (health_clock.screenshotDir !== "")
            grabImage(item).save(health_clock.screenshotDir + "/" + name + ".png")
    }

    function makeLive() {
        controller.reset()
        var live = createTemporaryObject(Qt.createComponent("qrc:/Direct.qml"), test,
                                         { opt: controller, win_parent: mainWindow,
                                           width: 1185, height: 685 })
        verify(live)
        controller.direct_isok()
        controller.mic_list(JSON.stringify([{ device_id: "mic-a", name: "USB 耳机" }]), "mic-a")
        controller.camera_list(JSON.stringify([{ device_id: "cam-a", name: "USB 摄像头" }]), "cam-a")
        return live
    }

    function init() {
        av_double.setLive(false)
        av_double.setToneResult(0)
        av_double.setUplinkStart(0)
        mic_meter.setMicrophoneOpen(false)
    }

    function cleanup() {
        mic_meter.setMicrophoneOpen(false)
        if (mainWindow.talk_hint)
            mainWindow.talk_hint.hide()
    }

    function test_opens_from_the_button_and_from_the_menus_data() {
        return [
            { tag: "button", menu: "" },
            { tag: "microphone menu", menu: "mic_menu" },
            { tag: "camera menu", menu: "camera_menu" }
        ]
    }

    function test_opens_from_the_button_and_from_the_menus(data) {
        var live = makeLive()
        var dialog = findChild(live, "preflight_dialog")
        if (data.menu === "") {
            mouseClick(findChild(live, "preflight_button"))
        } else {
            var menu = findChild(live, data.menu)
            menu.visible = true
            mouseClick(findChild(menu, "menu_check"))
            compare(menu.visible, false)
        }
        verify(dialog.visible)
        compare(dialog.stage, "checking")
        compare(preflight.microphoneName, "USB 耳机")
        // The dialog shows the camera while open and gives the preview back when closed.
        compare(controller.m_preview_camera, dialog.preview)
        mouseClick(findChild(dialog, "preflight_close_image"))
        compare(dialog.visible, false)
        compare(controller.m_preview_camera, live.talk_hint.preview_camera)
    }

    function test_steps_lead_to_a_summary_data() {
        return [
            { tag: "all good", speak: -20, heard: true, uplink: [0, 2400, 1100],
              allGood: true, problems: 0 },
            { tag: "silent, not heard, slow", speak: -90, heard: false, uplink: [0, 700, 1100],
              allGood: false, problems: 3 },
            { tag: "server unreachable", speak: -20, heard: true, uplink: [1403, 0, 0],
              allGood: false, problems: 1 }
        ]
    }

    function test_steps_lead_to_a_summary(data) {
        var live = makeLive()
        var dialog = live.preflight_dialog
        live.openPreflight()
        mic_meter.setMicrophoneOpen(true)
        av_double.speak(data.speak + 6, data.speak)
        av_double.advance(50)
        compare(preflight.microphoneHeard, data.speak > -60)

        mouseClick(findChild(dialog, "preflight_tone"))
        verify(dialog.asking)
        verify(findChild(dialog, "preflight_heard").visible)
        // The row places the answer buttons at its next layout.
        waitForRendering(live)
        mouseClick(findChild(dialog, data.heard ? "preflight_heard" : "preflight_not_heard"))
        compare(dialog.asking, false)
        compare(preflight.speakerAnswer, data.heard ? 1 : 2)

        mouseClick(findChild(dialog, "preflight_uplink"))
        compare(preflight.uplinkState, 1)
        compare(findChild(dialog, "preflight_uplink_state").text, "正在检测，请稍候…")
        av_double.finishUplink(data.uplink[0], data.uplink[1], data.uplink[2])
        compare(preflight.uplinkState, 2)
        keepPicture(live, "preflight-checking-" + data.tag.replace(/[ ,]+/g, "-"))

        mouseClick(findChild(dialog, "preflight_finish"))
        compare(dialog.stage, "summary")
        verify(findChild(dialog, "preflight_summary").visible)
        compare(preflight.allGood, data.allGood)
        compare(preflight.problems.length, data.problems)
        keepPicture(live, "preflight-summary-" + data.tag.replace(/[ ,]+/g, "-"))
        // Advice only: going live stays possible.
        mouseClick(findChild(dialog, "preflight_done"))
        compare(dialog.visible, false)
        mouseClick(findChild(live, "start_button"))
        verify(live.hint_box.visible)
    }

    function test_a_tone_that_cannot_play_asks_nothing() {
        var live = makeLive()
        live.openPreflight()
        av_double.setToneResult(1003)
        mouseClick(findChild(live.preflight_dialog, "preflight_tone"))
        compare(live.preflight_dialog.asking, false)
        compare(findChild(live.preflight_dialog, "preflight_speaker_state").text, "无法播放测试音")
    }

    function test_meter_follows_the_microphone() {
        var live = makeLive()
        var bar = findChild(findChild(live, "mic_meter_bar"), "level_bar")
        compare(bar.width, 0)
        mic_meter.setMicrophoneOpen(true)
        av_double.speak(-6, -20)
        tryVerify(function() { return bar.width > 30 })
        keepPicture(live, "live-microphone-meter")
        mic_meter.setMicrophoneOpen(false)
        tryCompare(bar, "width", 0)
    }

    function test_notices_over_the_picture() {
        var live = makeLive()
        var notices = findChild(live, "live_notices")
        notices.showMs = 200
        mic_meter.setMicrophoneOpen(true)
        av_double.setLive(true)
        av_double.speak(-90, -95)
        av_double.advance(0)
        compare(mic_meter.silent, false)
        av_double.advance(10000)
        compare(mic_meter.silent, true)
        compare(notices.silenceText, "麦克风没有声音（已静音或未连接？）")
        compare(notices.children.length > 0, true)
        keepPicture(live, "live-silent-microphone")
        av_double.speak(-10, -20)
        av_double.advance(50)
        compare(notices.silenceText, "")
    }

    function test_a_device_notice_shows_for_a_while() {
        var live = makeLive()
        var notices = findChild(live, "live_notices")
        notices.showMs = 100
        av_double.tellDevice("麦克风“USB 耳机”已断开，已改用“内置麦克风”")
        compare(notices.deviceText, "麦克风“USB 耳机”已断开，已改用“内置麦克风”")
        keepPicture(live, "live-device-notice")
        tryCompare(notices, "deviceText", "")
    }
}
