import QtQuick 2.5

// A picture-settings submenu: 128 wide, 60 high per choice, the current choice marked in red.
Column {
    id: menu
    property var choices: []
    property int curIndex: 0
    signal chosen(int index)

    width: 128
    visible: false
    z: 30

    Repeater {
        model: menu.choices
        delegate: Item {
            width: 128
            height: 60
            Rectangle {
                anchors.fill: parent
                color: "black"
                opacity: 0.8
            }
            Image {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                visible: index === menu.curIndex
                source: "qrc:/img/images/set_right_red.png"
            }
            Text {
                x: 40
                anchors.verticalCenter: parent.verticalCenter
                text: modelData
                color: index === menu.curIndex ? "#b91313" : "white"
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
                }
            }
        }
    }
}
