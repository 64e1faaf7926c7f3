import QtQuick 2.5
import QtQuick.Window 2.2

// A rectangle of the desktop, drawn with the mouse over a still picture of all monitors (a
// window over the whole desktop; the picture stands in for what lies beneath, since a window
// system without a compositor cannot show it through). Esc cancels.
Window {
    id: selector
    objectName: "region_selector"
    flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.Window
    color: "black"
    title: "Vantrel"
    // The smallest region worth sharing, in desktop pixels.
    property int smallest: 32
    property int startX: 0
    property int startY: 0
    property bool dragging: false
    property int shot: 0

    // (x, y, width, height) in desktop pixels.
    signal chosen(int x, int y, int w, int h)

    // Covers every monitor of `sources` (the share facade's list).
    function open(sources) {
        var left = 0, top = 0, right = 0, bottom = 0, first = true
        for (var i = 0; i < sources.length; ++i) {
            var s = sources[i]
            if (s.kind !== "monitor")
                continue
            if (first || s.x < left) left = s.x
            if (first || s.y < top) top = s.y
            if (first || s.x + s.width > right) right = s.x + s.width
            if (first || s.y + s.height > bottom) bottom = s.y + s.height
            first = false
        }
        if (first)
            return
        x = left
        y = top
        width = right - left
        height = bottom - top
        band.visible = false
        shot += 1
        show()
        raise()
        requestActivate()
        area.forceActiveFocus()
    }

    Image {
        anchors.fill: parent
        cache: false
        source: selector.visible ? "image://share_thumbnail/desktop?" + selector.shot : ""
    }

    Rectangle {
        anchors.fill: parent
        color: "#66000000"
    }

    Rectangle {
        id: band
        objectName: "region_band"
        visible: false
        color: "#33FFFFFF"
        border.width: 2
        border.color: "#DA5759"
    }

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 40
        width: hint.implicitWidth + 40
        height: 40
        radius: 4
        color: "#CC2B2B2E"
        Text {
            id: hint
            anchors.centerIn: parent
            text: "拖动鼠标框选要共享的区域，Esc 取消"
            color: "white"
            font.family: "微软雅黑"
            font.pixelSize: 16
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: Qt.CrossCursor
        focus: true
        Keys.onEscapePressed: selector.hide()
        onPressed: {
            selector.startX = mouse.x
            selector.startY = mouse.y
            selector.dragging = true
            band.x = mouse.x
            band.y = mouse.y
            band.width = 0
            band.height = 0
            band.visible = true
        }
        onPositionChanged: {
            if (!selector.dragging)
                return
            band.x = Math.min(selector.startX, mouse.x)
            band.y = Math.min(selector.startY, mouse.y)
            band.width = Math.abs(mouse.x - selector.startX)
            band.height = Math.abs(mouse.y - selector.startY)
        }
        onReleased: {
            selector.dragging = false
            if (band.width < selector.smallest || band.height < selector.smallest) {
                band.visible = false
                return
            }
            selector.hide()
            selector.chosen(selector.x + band.x, selector.y + band.y, band.width, band.height)
        }
    }
}
