import QtQuick 2.5
import QtTest 1.1

// What the screen share shows: the picker that a switch to the screen and the pre-flight check
// open, over a double of the share facade, with the client's own picture provider (over a
// library double that paints every source grey), and the local recording's switch.
TestCase {
    id: test
    name: "Share"
    width: 1185
    height: 685
    when: windowShown
    visible: true

    ControllerDouble { id: controller }

    QtObject {
        id: mainWindow
        property var talk_hint: null
        property int hidden: 0
        function hide() { hidden++ }
        function show() {}
    }

    // The share facade as the picker uses it.
    QtObject {
        id: shares
        property var sources: []
        property string chosenId: ""
        property string chosenLabel: "整个屏幕 left"
        property var chosen: []
        property int refreshes: 0
        property bool refuse: false
        function refresh() {
            refreshes += 1
            sources = [
                { sourceId: "monitor:left", kind: "monitor", title: "left", application: "",
                  x: 0, y: 0, width: 960, height: 600, primary: true },
                { sourceId: "monitor:right", kind: "monitor", title: "right", application: "",
                  x: 960, y: 0, width: 960, height: 600, primary: false },
                { sourceId: "window:0x600001", kind: "window", title: "K线 日线",
                  application: "chartpro", x: 100, y: 100, width: 800, height: 500,
                  primary: false }
            ]
        }
        function chooseSource(id) {
            if (refuse)
                return false
            chosen = chosen.concat([id])
            chosenId = id
            return true
        }
        function chooseRegion(x, y, w, h) {
            chosen = chosen.concat(["region " + [x, y, w, h].join(",")])
            return true
        }
    }

    // The local recording facade as its switch uses it.
    QtObject {
        id: recordingDouble
        property bool enabled: true
        property bool recording: false
    }

    function keepPicture(item, name) {
        if (health_clock.screenshotDir !== "")
            grabImage(item).save(health_clock.screenshotDir + "/" + name + ".png")
    }

    function makeLive() {
        controller.reset()
        controller.live = false
        mainWindow.hidden = 0
        shares.chosen = []
        shares.chosenId = ""
        shares.refuse = false
        var live = createTemporaryObject(Qt.createComponent("qrc:/Direct.qml"), test,
                                         { opt: controller, win_parent: mainWindow,
                                           width: 1185, height: 685 })
        verify(live)
        live.share_picker.sources = shares
        live.preflight_dialog.shares = shares
        controller.direct_isok()
        return live
    }

    function cleanup() {
        if (mainWindow.talk_hint)
            mainWindow.talk_hint.hide()
    }

    // The cell of `sourceId` in the picker's grid.
    function cellOf(picker, sourceId) {
        var grid = findChild(picker, "share_sources_grid")
        for (var i = 0; i < grid.contentItem.children.length; ++i) {
            var cell = findChild(grid.contentItem.children[i], "share_source")
            if (cell && cell.sourceId === sourceId)
                return cell
        }
        return null
    }

    function test_a_switch_to_the_screen_asks_what_to_share_data() {
        return [
            { tag: "not live", live: false, calls: [], hidden: 0 },
            { tag: "live", live: true, calls: ["set_direct_data(1)"], hidden: 1 }
        ]
    }

    function test_a_switch_to_the_screen_asks_what_to_share(data) {
        var live = makeLive()
        var picker = live.share_picker
        controller.live = data.live
        mouseClick(findChild(live, "source_switch"))
        verify(picker.visible)
        compare(live.body.video_type, 0)
        compare(picker.pickedId, "monitor:left")
        waitForRendering(picker)
        var window = cellOf(picker, "window:0x600001")
        verify(window)
        mouseClick(window)
        compare(picker.pickedId, "window:0x600001")
        keepPicture(live, "share-picker")
        mouseClick(findChild(picker, "share_confirm"))
        compare(picker.visible, false)
        compare(shares.chosen, ["window:0x600001"])
        compare(live.body.video_type, 1)
        compare(controller.callsOf("set_direct_data"), data.calls)
        compare(mainWindow.hidden, data.hidden)
        live.body.switch_lock.stop()
    }

    function test_cancelling_keeps_the_camera() {
        var live = makeLive()
        controller.live = true
        mouseClick(findChild(live, "source_switch"))
        mouseClick(findChild(live.share_picker, "share_cancel"))
        compare(live.share_picker.visible, false)
        compare(live.body.video_type, 0)
        compare(controller.callsOf("set_direct_data"), [])
        compare(shares.chosen, [])
        // Escape cancels as well.
        mouseClick(findChild(live, "source_switch"))
        keyClick(Qt.Key_Escape)
        compare(live.share_picker.visible, false)
        compare(live.body.video_type, 0)
    }

    function test_a_window_gone_meanwhile_lists_the_sources_again() {
        var live = makeLive()
        var picker = live.share_picker
        mouseClick(findChild(live, "source_switch"))
        picker.pickedId = "window:0x600001"
        shares.refuse = true
        var before = shares.refreshes
        mouseClick(findChild(picker, "share_confirm"))
        verify(picker.visible)
        compare(shares.refreshes, before + 1)
        compare(picker.pickedId, "monitor:left")
        compare(live.body.video_type, 0)
    }

    function test_pictures_come_from_the_library() {
        var live = makeLive()
        var picker = live.share_picker
        mouseClick(findChild(live, "source_switch"))
        waitForRendering(picker)
        var cell = cellOf(picker, "monitor:right")
        verify(cell)
        var image = null
        for (var i = 0; i < cell.children.length; ++i) {
            if (cell.children[i].children.length > 0 && cell.children[i].children[0].status !== undefined)
                image = cell.children[i].children[0]
        }
        verify(image)
        tryCompare(image, "status", Image.Ready)
        verify(image.source.toString().indexOf("image://share_thumbnail/monitor:right?") === 0)
        // Taken again every second while the picker is open.
        var first = image.source.toString()
        tryVerify(function() { return image.source.toString() !== first }, 3000)
        picker.close()
    }

    function test_the_preflight_check_offers_the_picker() {
        var live = makeLive()
        live.openPreflight()
        var dialog = live.preflight_dialog
        compare(findChild(dialog, "preflight_share_state").text, "整个屏幕 left")
        mouseClick(findChild(dialog, "preflight_share"))
        var picker = live.share_picker
        verify(picker.visible)
        picker.pickedId = "monitor:right"
        mouseClick(findChild(picker, "share_confirm"))
        compare(picker.visible, false)
        compare(shares.chosen, ["monitor:right"])
        // Choosing in the check switches nothing.
        compare(live.body.video_type, 0)
        compare(controller.callsOf("set_direct_data"), [])
    }

    function test_the_recording_switch_shows_and_changes_the_setting() {
        var live = makeLive()
        var chip = findChild(live, "local_recording_switch")
        chip.recording = recordingDouble
        recordingDouble.enabled = true
        recordingDouble.recording = false
        verify(chip.visible)
        compare(findChild(chip, "local_recording_text").text, "本机录像：开")
        recordingDouble.recording = true
        compare(findChild(chip, "local_recording_text").text, "本机录像中")
        keepPicture(live, "live-local-recording")
        mouseClick(chip)
        compare(recordingDouble.enabled, false)
        recordingDouble.recording = false
        compare(findChild(chip, "local_recording_text").text, "本机录像：关")
    }
}
