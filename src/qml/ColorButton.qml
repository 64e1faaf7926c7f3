import QtQuick 2.5

// A flat coloured button with a white bold label. With `takesFocus` it grabs the keyboard focus
// whenever it becomes visible, and Enter or Return then act like a click unless `keysClick` is off.
Rectangle {
    id: button
    property alias text: label.text
    property alias textColor: label.color
    property alias fontSize: label.font.pixelSize
    property alias fontBold: label.font.bold
    property bool enabled_: true
    property bool takesFocus: false
    property bool keysClick: true
    signal clicked()

    width: 100
    height: 30
    radius: 10
    color: "#DA5759"
    activeFocusOnTab: takesFocus

    Text {
        id: label
        anchors.centerIn: parent
        color: "white"
        font.family: "微软雅黑"
        font.pixelSize: 15
        font.bold: true
    }

    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (button.enabled_) button.clicked()
    }

    onVisibleChanged: if (visible && takesFocus) forceActiveFocus()
    Component.onCompleted: if (visible && takesFocus) forceActiveFocus()
    Keys.onPressed: {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && keysClick) {
            event.accepted = true
            if (enabled_)
                clicked()
        }
    }
}
