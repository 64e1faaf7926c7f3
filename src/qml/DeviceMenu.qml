import QtQuick 2.5

// A device list opened from the control bar: 300 wide, 60 high per device, the current one
// marked. Choosing another device reports its index through `chosen`.
Column {
    id: menu
    property var model: null
    property int curIndex: 0
    signal chosen(int index)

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
}
