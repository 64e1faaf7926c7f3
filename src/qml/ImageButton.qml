import QtQuick 2.5

// A title-bar button: an icon centred in a square that turns "#E96769" while hovered.
Rectangle {
    id: button
    property alias source: icon.source
    property color hoverColor: "#E96769"
    signal clicked()

    width: 40
    height: 40
    color: area.containsMouse ? hoverColor : "transparent"

    Image {
        id: icon
        anchors.centerIn: parent
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
}
