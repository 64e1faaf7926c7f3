import QtQuick 2.5

// The switch of the teacher's own copy of each broadcast, over the live picture's corner: on by
// default and remembered; while a recording runs its dot is red.
Rectangle {
    id: chip
    objectName: "local_recording_switch"
    property var recording: typeof local_recording !== "undefined" ? local_recording : null
    readonly property bool on: recording ? recording.enabled : false
    readonly property bool running: recording ? recording.recording : false

    visible: recording !== null
    width: row.implicitWidth + 20
    height: 28
    radius: 14
    color: "#992B2B2E"

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 10
            radius: 5
            color: chip.running ? "#FF3B30" : "transparent"
            border.width: chip.running ? 0 : 1
            border.color: "white"
        }
        Text {
            objectName: "local_recording_text"
            anchors.verticalCenter: parent.verticalCenter
            text: chip.running ? "本机录像中" : (chip.on ? "本机录像：开" : "本机录像：关")
            color: "white"
            font.family: "微软雅黑"
            font.pixelSize: 13
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.recording.enabled = !chip.on
    }
}
