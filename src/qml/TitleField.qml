import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

// "直播标题" and its 400 × 40 field; the controller cuts the title to 30 width units.
Item {
    id: row
    property var opt: direct_opt
    property alias text: field.text
    width: 475
    height: 40

    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: "直播标题"
        color: "#686767"
        font.family: "微软雅黑"
        font.pixelSize: 15
    }

    Rectangle {
        x: 75
        width: 400
        height: 40
        color: "white"
        border.width: 1
        border.color: "#969696"
        TextField {
            id: field
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            placeholderText: "给这次直播取个响亮的名字吧"
            font.family: "微软雅黑"
            font.pixelSize: 15
            style: TextFieldStyle {
                textColor: "#969696"
                placeholderTextColor: "#B5B5B5"
                background: Item {}
            }
            onLengthChanged: {
                var legal = row.opt.getLegalStr(text, 30)
                if (legal !== text)
                    text = legal
            }
        }
    }
}
