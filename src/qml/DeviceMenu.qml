import QtQuick 2.5

// A device list opened from the control bar: 300 wide, 60 high per device, the current one
// marked. Choosing another device reports its index through `chosen`; the last row, "设备检测",
// asks for the pre-flight check through `checkAsked`.
Column {
    id: menu
    property var model: null
    property int curIndex: 0
    signal chosen(int index)
    signal checkAsked()

    width: 300
    visible: false
    z: 30

    Repeater {
        model: menu.model
        delegate: Item {
            width: 300
            height: 60
            Rectangle {
                anchors.fill: parent
                color: "black"
                opacity: 0.6
            }
            Image {
                id: mark
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                visible: index === menu.curIndex
                source: "qrc:/img/images/set_right.png"
            }
            Text {
                x: 40
                width: parent.width - 50
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                text: name
                color: "white"
                font.family: "微软雅黑"
                font.pixelSize: 15
            }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    if (index === menu.curIndex)
                        return
                    menu.curIndex = index
                    menu.chosen(index)
                    menu.visible = false
                }
            }
        }
    }

    Item {
        objectName: "menu_check"
        width: 300
        height: 40
        Rectangle {
            anchors.fill: parent
            color: "black"
            opacity: 0.75
        }
        Text {
            x: 40
            anchors.verticalCenter: parent.verticalCenter
            text: "设备检测…"
            color: "#E9E9E9"
            font.family: "微软雅黑"
            font.pixelSize: 14
        }
        MouseArea {
            anchors.fill: parent
            onClicked: {
                menu.visible = false
                menu.checkAsked()
            }
        }
    }
}
