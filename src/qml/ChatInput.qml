import QtQuick 2.5
import "ViewLogic.js" as Logic

// The teacher's chat input: at most 50 characters, Enter sends, Ctrl+Enter breaks the line.
Item {
    id: chat_input
    property var opt: direct_opt
    property int area_height: 74
    property int button_width: 100
    property int button_height: 50
    property int label_size: 13
    property alias text: edit.text
    property alias edit: edit

    function send() {
        var message = edit.text.trim()
        if (message.length === 0)
            return
        opt.send_talk_msg(message)
        edit.text = ""
    }

    Rectangle {
        id: edit_frame
        x: 20
        y: 5
        width: parent.width - 40
        height: chat_input.area_height
        color: "white"
        border.width: 1
        border.color: "#E0E0E0"
        Flickable {
            id: edit_flick
            anchors.fill: parent
            anchors.margins: 4
            clip: true
            contentHeight: edit.paintedHeight
            flickableDirection: Flickable.VerticalFlick
            TextEdit {
                id: edit
                objectName: "chat_edit"
                width: edit_flick.width
                focus: true
                wrapMode: TextEdit.Wrap
                selectByMouse: true
                font.family: "微软雅黑"
                font.pixelSize: 15
                onTextChanged: {
                    var limited = Logic.limitInput(text, cursorPosition)
                    if (limited.text !== text) {
                        text = limited.text
                        cursorPosition = limited.cursor
                    }
                }
                onCursorRectangleChanged: {
                    if (cursorRectangle.y < edit_flick.contentY)
                        edit_flick.contentY = cursorRectangle.y
                    else if (cursorRectangle.y + cursorRectangle.height > edit_flick.contentY + edit_flick.height)
                        edit_flick.contentY = cursorRectangle.y + cursorRectangle.height - edit_flick.height
                }
                Keys.onPressed: {
                    if (Logic.sendsOnKey(event.key, event.modifiers)) {
                        event.accepted = true
                        chat_input.send()
                    } else if (Logic.breaksLineOnKey(event.key, event.modifiers)) {
                        event.accepted = true
                        edit.insert(edit.cursorPosition, "\n")
                    }
                }
            }
        }
        // A click anywhere in the frame, also below the last line, puts the cursor in the text;
        // the press then goes on to the text itself.
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.IBeamCursor
            onPressed: {
                edit.forceActiveFocus()
                mouse.accepted = false
            }
        }
    }

    Text {
        x: 20
        anchors.verticalCenter: send_button.verticalCenter
        text: "换行 按Ctrl+Enter"
        color: "grey"
        font.family: "微软雅黑"
        font.pixelSize: 18
    }

    Rectangle {
        id: send_button
        objectName: "send_button"
        anchors.right: edit_frame.right
        anchors.bottom: parent.bottom
        width: chat_input.button_width
        height: chat_input.button_height
        radius: 3
        color: "#DA5759"
        Text {
            anchors.centerIn: parent
            text: "        发送\n按Enter键发送"
            color: "white"
            font.family: "微软雅黑"
            font.pixelSize: chat_input.label_size
            font.bold: true
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: chat_input.send()
        }
    }
}
