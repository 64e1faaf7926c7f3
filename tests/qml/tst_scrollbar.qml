import QtQuick 2.5
import QtTest 1.1
import "qrc:/ViewLogic.js" as Logic

TestCase {
    id: test
    name: "ScrollBar"
    width: 40
    height: 300
    when: windowShown
    // A test case is hidden by default; the screens under test need a shown window for input.
    visible: true

    Item {
        id: holder
        width: 20
        height: 200
    }

    SignalSpy {
        id: spy
        signalName: "signal_currentPositionChange"
    }

    function makeBar(page, total) {
        var bar = createTemporaryObject(Qt.createComponent("qrc:/ScrollBar.qml"), holder,
                                        { pageSize: page, totalSize: total })
        verify(bar)
        spy.clear()
        spy.target = bar
        return bar
    }

    function test_position_rule_data() {
        return [
            { tag: "page larger than content", page: 500, total: 300, write: 120, position: 0 },
            { tag: "negative", page: 100, total: 1000, write: -5, position: 0 },
            { tag: "past the end", page: 100, total: 1000, write: 950, position: 900 },
            { tag: "in range", page: 100, total: 1000, write: 450, position: 450 },
            { tag: "exactly the end", page: 100, total: 1000, write: 900, position: 900 }
        ]
    }

    function test_position_rule(data) {
        var bar = makeBar(data.page, data.total)
        bar.currentPosition = data.write
        compare(bar.currentPosition, data.position)
        verify(spy.count >= 1)
        compare(spy.signalArguments[spy.count - 1][0], data.position)
    }

    function test_invalid_suppresses_the_signal() {
        var bar = makeBar(100, 1000)
        bar.invalid = true
        bar.currentPosition = 300
        compare(bar.currentPosition, 300)
        compare(spy.count, 0)
    }

    function test_thumb_geometry_data() {
        return [
            { tag: "empty content fills the bar", page: 30, total: 0, write: 0, top: 0, height: 200 },
            { tag: "half page at start", page: 100, total: 200, write: 0, top: 0, height: 100 },
            { tag: "quarter page in the middle", page: 100, total: 400, write: 150, top: 75, height: 50 },
            { tag: "past the end is flush with the bottom", page: 300, total: 900, write: 5000, top: 134, height: 66 },
            { tag: "page larger than content", page: 500, total: 300, write: 40, top: 0, height: 200 }
        ]
    }

    function test_thumb_geometry(data) {
        var bar = makeBar(data.page, data.total)
        bar.currentPosition = data.write
        compare(bar.thumb.height, data.height)
        compare(bar.thumb.y, data.top)
        compare(bar.thumb.width, 19)
        verify(bar.thumb.y + bar.thumb.height <= holder.height)
    }

    function test_track_click_pages() {
        var bar = makeBar(100, 1000)
        bar.currentPosition = 300
        mouseClick(bar, 10, 190)
        compare(bar.currentPosition, 400)
        mouseClick(bar, 10, 2)
        compare(bar.currentPosition, 300)
    }

    function test_thumb_drag_to_the_end() {
        var bar = makeBar(100, 1000)
        mousePress(bar, 10, 5)
        mouseMove(bar, 10, 100)
        compare(bar.currentPosition, Math.floor(95 / 200 * 1000))
        mouseMove(bar, 10, 199)
        mouseRelease(bar, 10, 199)
        compare(bar.currentPosition, 900)
        compare(bar.blockPressed, false)
    }

    function test_wheel_positions_data() {
        return [
            { tag: "up stops at 0", pos: 50, steps: -1, result: 0 },
            { tag: "down one step", pos: 0, steps: 1, result: 100 },
            { tag: "last stretch goes to the end", pos: 850, steps: 1, result: 900 },
            { tag: "up one step", pos: 500, steps: -1, result: 400 }
        ]
    }

    function test_wheel_positions(data) {
        compare(Logic.wheelPosition(data.pos, 100, 1000, data.steps), data.result)
    }
}
