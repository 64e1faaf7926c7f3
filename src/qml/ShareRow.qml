import QtQuick 2.5

// One entry of the share panel: a 14 × 14 icon and its label.
Item {
    id: row
    property alias icon: icon_image.source
    property alias label: label_text.text
    signal clicked()

    width: parent ? parent.width : 174
    height: 37

    Image {
        id: icon_image
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 14
        height: 14
        smooth: true
    }
    Text {
        id: label_text
        anchors.left: icon_image.right
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        color: "#333333"
        font.family: "微软雅黑"
        font.pixelSize: 14
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: row.clicked()
    }
}
