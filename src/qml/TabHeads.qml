import QtQuick 2.5

// The two tab heads: "提问" (tab 1) on the left, "聊天" (tab 0) on the right.
Row {
    id: heads
    property int currentTab: 0
    property int headHeight: 45

    Repeater {
        model: [ { label: "提问", tab: 1 }, { label: "聊天", tab: 0 } ]
        delegate: Rectangle {
            width: heads.width / 2
            height: heads.headHeight
            color: heads.currentTab === modelData.tab ? "#FC6164" : "white"
            Text {
                anchors.centerIn: parent
                text: modelData.label
                color: heads.currentTab === modelData.tab ? "white" : "black"
                font.family: "微软雅黑"
                font.pixelSize: 18
            }
            MouseArea {
                anchors.fill: parent
                onClicked: heads.currentTab = modelData.tab
            }
        }
    }
}
