import QtQuick 2.5
import QtTest 1.1

// The connection light of the live screen and of the floating window, driven through the real
// model ("connection_health") with the test's clock ("health_clock"). With VANTREL_SCREENSHOT_DIR
// set (the run on a virtual display), each state also checks the light's colour in the rendered
// picture and leaves a picture of the live screen with the light's panel open and one of the
// floating window.
TestCase {
    id: test
    name: "ConnectionLight"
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

    function makeLive() {
        var live = createTemporaryObject(Qt.createComponent("qrc:/Direct.qml"), test,
                                         { opt: controller, win_parent: mainWindow,
                                           width: 1185, height: 685 })
        verify(live)
        return live
    }

    function cleanup() {
        if (mainWindow.talk_hint)
            mainWindow.talk_hint.hide()
    }

    function connectAll() {
        connection_health.setPlatformReachable(true)
        connection_health.setChatConnected(true)
        connection_health.setStreamConnected(true)
        connection_health.setStreamFigures(1250000, 0)
    }

    // Whether the picture's colour at the item's centre is `expected`, give or take rounding.
    function showsColour(image, item, root, expected) {
        var centre = item.mapToItem(root, item.width / 2, item.height / 2)
        var x = Math.round(centre.x)
        var y = Math.round(centre.y)
        var close = function(a, b) { return Math.abs(a - Math.round(b * 255)) <= 3 }
        return close(image.red(x, y), expected.r) && close(image.green(x, y), expected.g)
                && close(image.blue(x, y), expected.b)
    }

    function test_states_data() {
        return [
            { tag: "green", level: 0, label: "连接正常", colour: "#01a938",
              set: function() {},
              chat: "聊天：连接正常", stream: "推流：连接正常",
              figures: "码率 1.25 Mbit/s　近10秒丢帧 0" },
            { tag: "amber", level: 1, label: "网络不稳", colour: "#EFC50F",
              set: function() {
                  connection_health.setChatConnected(false)
                  health_clock.advance(3000)
                  connection_health.setStreamFigures(1180000, 14)
              },
              chat: "聊天：连接中断，正在重新连接…", stream: "推流：网络拥堵，部分画面未能发出",
              figures: "码率 1.18 Mbit/s　近10秒丢帧 14" },
            { tag: "red", level: 2, label: "连接中断", colour: "#DA5759",
              set: function() {
                  connection_health.setStreamConnected(false)
                  connection_health.setStreamFigures(0, 0)
                  health_clock.advance(31000)
              },
              chat: "聊天：连接正常", stream: "推流：已断开超过30秒，正在重新连接…",
              figures: "码率 0 kbit/s　近10秒丢帧 0" }
        ]
    }

    function test_states(data) {
        connectAll()
        data.set()
        var live = makeLive()
        var light = findChild(live, "connection_light")
        verify(light)
        compare(light.level, data.level)
        compare(findChild(light, "light_label").text, data.label)
        compare(connection_health.chatText, data.chat)
        compare(connection_health.streamText, data.stream)

        // A click keeps the panel open; it names every link and the stream's figures.
        verify(!light.details.visible)
        mouseClick(findChild(light, "light_area"))
        verify(light.details.visible)
        compare(findChild(light, "light_figures").text, data.figures)
        var dot = findChild(light, "light_dot")
        verify(Qt.colorEqual(dot.color, data.colour))

        // The floating window carries the same light, without the panel.
        var floating = live.talk_hint
        floating.show()
        var small = findChild(floating, "connection_light")
        verify(small)
        compare(small.level, data.level)
        compare(findChild(small, "light_label").text, data.label)
        mouseClick(findChild(small, "light_area"))
        verify(!small.details.visible)

        // Pictures need a real renderer: the software one of the offscreen run grabs nothing.
        var folder = health_clock.screenshotDir
        if (folder !== "") {
            // Grabbing renders the window anew.
            var image = grabImage(live)
            verify(showsColour(image, dot, live, Qt.lighter(data.colour, 1)))
            image.save(folder + "/live_light_" + data.tag + ".png")
            // The floating window's first frame shows that it is up; grabbing it earlier fails.
            waitForRendering(floating.contentItem)
            grabImage(floating.contentItem).save(folder + "/floating_light_" + data.tag + ".png")
        }
        floating.hide()
    }

    function test_back_to_green() {
        connectAll()
        connection_health.setChatConnected(false)
        health_clock.advance(31000)
        var live = makeLive()
        var light = findChild(live, "connection_light")
        compare(light.level, 2)
        connection_health.setChatConnected(true)
        compare(light.level, 0)
        compare(findChild(light, "light_label").text, "连接正常")
    }
}
