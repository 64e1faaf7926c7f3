import QtQuick 2.5
import "ViewLogic.js" as Logic

// The open microphone's level as a bar that jumps up with a sound and sinks back slowly
// (smoothing and scale in ViewLogic). Empty and grey while no microphone is open.
Item {
    id: meter
    property var source: typeof mic_meter !== "undefined" ? mic_meter : null
    readonly property bool active: source ? source.active : false
    // The level the bar shows, in dBFS.
    property real shownDbfs: -100
    property color trackColor: "#5A5A5E"

    width: 80
    height: 8

    Timer {
        id: step
        property double last: 0
        interval: 50
        repeat: true
        running: meter.visible && meter.active
        onRunningChanged: {
            last = 0
            if (!running)
                meter.shownDbfs = -100
        }
        onTriggered: {
            var now = Date.now()
            var elapsed = last > 0 ? now - last : interval
            last = now
            meter.shownDbfs = Logic.smoothLevel(meter.shownDbfs, meter.source.peakDbfs, elapsed)
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: meter.trackColor
        Rectangle {
            objectName: "level_bar"
            width: parent.width * Logic.meterFraction(meter.shownDbfs)
            height: parent.height
            radius: height / 2
            color: Logic.meterColor(meter.shownDbfs)
        }
    }
}
