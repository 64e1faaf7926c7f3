import QtQuick 2.5
import QtGraphicalEffects 1.0
import "ViewLogic.js" as Logic

// How the broadcast went, shown once it has ended and before the program closes: one row per
// figure and a single "关闭" that closes the program.
Item {
    id: summary
    objectName: "summary_panel"
    anchors.fill: parent
    visible: false
    z: 60

    // The broadcast's tally; the rows follow it, so the recording appears when it is known.
    property var tally: null
    property var rows: visible && tally ? Logic.summaryRows(tally.figures()) : []
    signal closeClicked()

    // "关闭" is the panel's default: Enter closes as well.
    onVisibleChanged: if (visible) forceActiveFocus()
    Keys.onReturnPressed: closeClicked()
    Keys.onEnterPressed: closeClicked()

    // Nothing under the panel takes input while it is shown.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onWheel: wheel.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        color: "#66000000"
    }

    DropShadow {
        anchors.fill: panel
        source: panel
        radius: 20
        samples: 30
        color: "#aa000000"
    }

    Rectangle {
        id: panel
        width: 438
        height: head.height + figures.height + 110
        anchors.centerIn: parent
        color: "#F8F8F8"

        Rectangle {
            id: head
            width: parent.width
            height: 40
            color: "#DA5759"
            Text {
                x: 15
                anchors.verticalCenter: parent.verticalCenter
                text: "本场直播总结"
                color: "white"
                font.family: "微软雅黑"
                font.pixelSize: 14
                font.bold: true
            }
        }

        Column {
            id: figures
            objectName: "summary_rows"
            x: 40
            y: head.height + 25
            width: parent.width - 80
            spacing: 12
            Repeater {
                model: summary.rows
                delegate: Item {
                    width: figures.width
                    height: Math.max(label.height, value.height)
                    Text {
                        id: label
                        text: modelData.label
                        color: "#686767"
                        font.family: "微软雅黑"
                        font.pixelSize: 16
                    }
                    Text {
                        id: value
                        anchors.right: parent.right
                        width: parent.width - 110
                        horizontalAlignment: Text.AlignRight
                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        text: modelData.value
                        color: "#FB742E"
                        font.family: "微软雅黑"
                        font.pixelSize: 16
                    }
                }
            }
        }

        ColorButton {
            objectName: "summary_close"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 25
            width: 120
            height: 36
            radius: 3
            color: "#E96769"
            text: "关闭"
            fontSize: 16
            fontBold: false
            onClicked: summary.closeClicked()
        }
    }
}
