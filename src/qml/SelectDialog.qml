import QtQuick 2.5

// The frame of the room selection dialogs: 500 × 180, a title, a close image, and content.
Rectangle {
    id: dialog
    property alias title: title_text.text
    property bool closable: true
    default property alias content: body.data
    signal closeClicked()

    width: 500
    height: 180
    visible: false
    color: "#FAFAFA"
    border.width: 1
    border.color: "#969696"

    // A click on the dialog never reaches the screen under it.
    MouseArea { anchors.fill: parent }

    Text {
        id: title_text
        x: 15
        y: 8
        color: "#686767"
        font.family: "微软雅黑"
        font.pixelSize: 15
    }

    Image {
        visible: dialog.closable
        anchors.right: parent.right
        anchors.rightMargin: 10
        y: 10
        source: "qrc:/img/images/select_close.png"
        MouseArea {
            anchors.fill: parent
            anchors.margins: -6
            onClicked: dialog.closeClicked()
        }
    }

    Item {
        id: body
        anchors.fill: parent
    }
}
