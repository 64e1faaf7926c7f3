import QtQuick 2.5

// Short notices over the live picture that never stop the teacher: a device that went away or
// came back (shown for `showMs`), and, for as long as it lasts, a microphone that delivers only
// silence while live.
Column {
    id: notices
    property var devices: typeof device_notices !== "undefined" ? device_notices : null
    property var meter: typeof mic_meter !== "undefined" ? mic_meter : null
    property int showMs: 6000
    property string deviceText: ""
    readonly property string silenceText: meter && meter.silent ? "麦克风没有声音（已静音或未连接？）" : ""
    spacing: 6

    Connections {
        target: notices.devices
        ignoreUnknownSignals: true
        function onNoticed(text) {
            notices.deviceText = text
            hide_timer.restart()
        }
    }

    Timer {
        id: hide_timer
        interval: notices.showMs
        onTriggered: notices.deviceText = ""
    }

    Repeater {
        model: [notices.deviceText, notices.silenceText].filter(function(t) { return t !== "" })
        delegate: Rectangle {
            objectName: "live_notice"
            property string text: modelData
            anchors.horizontalCenter: parent.horizontalCenter
            width: label.implicitWidth + 32
            height: 36
            radius: 4
            color: "#CC2B2B2E"
            Text {
                id: label
                anchors.centerIn: parent
                text: modelData
                color: "white"
                font.family: "微软雅黑"
                font.pixelSize: 15
            }
        }
    }
}
