import QtQuick 2.5
import "ViewLogic.js" as Logic

// One line of the chat: sex icon, name, then "：" and the content wrapped to the line's width.
// A long name is cut with an ellipsis so the content keeps room beside it; the view shows the
// whole name while the mouse rests on a cut one.
Item {
    id: line
    property string icon: ""
    property string name: ""
    property string content: ""
    property int type: 0
    property alias nameItem: name_text
    property alias contentItem: content_text
    // Name and content share the line between the name's left edge and a 30 px right margin.
    readonly property real textWidth: Math.max(0, width - name_text.x - 30)
    readonly property bool oneLine: Logic.staysOnOneLine(type)
    signal nameClicked()
    // Entered with a cut name, left with any; the view shows and hides the whole name.
    signal nameHovered(bool entered)

    height: oneLine ? 30 : content_text.y + content_text.height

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
        // Only a one-line greeting's own width decides the name's room; wrapped content does not.
        width: Logic.nameWidth(implicitWidth,
                               Logic.chatNameRoom(line.textWidth, line.type,
                                                  line.oneLine ? content_text.implicitWidth : 0))
        elide: Text.ElideRight
        textFormat: Text.StyledText
        text: line.name
        color: "#62B2DD"
        font.family: "微软雅黑"
        font.pixelSize: 16
        font.bold: true
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: line.nameClicked()
            onEntered: if (name_text.truncated) line.nameHovered(true)
            onExited: line.nameHovered(false)
        }
    }
    Text {
        id: content_text
        // A cut name ends where its ellipsis does, a little short of the room it was given.
        x: name_text.x + name_text.contentWidth
        y: 6
        width: Math.max(0, line.textWidth - name_text.contentWidth)
        textFormat: Text.StyledText
        text: "：" + line.content
        wrapMode: line.oneLine ? Text.NoWrap : Text.WrapAtWordBoundaryOrAnywhere
        elide: line.oneLine ? Text.ElideRight : Text.ElideNone
        lineHeight: line.oneLine ? 1 : 1.5
        color: line.type === 2 ? "red" : "black"
        font.family: "微软雅黑"
        font.pixelSize: 15
    }
}
