import QtQuick 2.5

// One line of the chat: sex icon, name, then "：" and the content wrapped to the line's width.
Item {
    id: line
    property string icon: ""
    property string name: ""
    property string content: ""
    property int type: 0
    property alias nameItem: name_text
    signal nameClicked()

    height: type === 4 ? 30 : content_text.y + content_text.height

    Image {
        id: icon_image
        x: 16
        y: 5
        width: 24
        height: 24
        source: line.icon
    }
    Text {
        id: name_text
        anchors.left: icon_image.right
        anchors.leftMargin: 6
        y: 5
        textFormat: Text.StyledText
        text: line.name
        color: "#62B2DD"
        font.family: "微软雅黑"
        font.pixelSize: 16
        font.bold: true
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: line.nameClicked()
        }
    }
    Text {
        id: content_text
        anchors.left: name_text.right
        y: 6
        width: Math.max(20, line.width - x - 30)
        textFormat: Text.StyledText
        text: "：" + line.content
        wrapMode: Text.Wrap
        lineHeight: 1.5
        color: line.type === 2 ? "red" : "black"
        font.family: "微软雅黑"
        font.pixelSize: 15
    }
}
