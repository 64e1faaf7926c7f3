import QtQuick 2.5
import "ViewLogic.js" as Logic

// One light for all the broadcast's links (green, amber, red) with a word for it. Hovering or
// clicking it opens a small panel, above the light, naming each link's state and the stream's
// figures. The floating window shows the light and its word alone (`compact`).
Item {
    id: light
    property var health: connection_health
    property bool compact: false
    property color textColor: "white"
    property int fontSize: 15
    // Kept open by a click until the next one.
    property bool pinned: false
    // From the light's top up to the panel's bottom edge.
    property int detailsLift: 5
    readonly property int level: health ? health.level : 0
    property alias details: details

    width: summary.width
    height: 30

    Row {
        id: summary
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Rectangle {
            objectName: "light_dot"
            anchors.verticalCenter: parent.verticalCenter
            width: 12
            height: 12
            radius: 6
            color: Logic.healthColor(light.level)
        }
        Text {
            objectName: "light_label"
            anchors.verticalCenter: parent.verticalCenter
            text: Logic.healthLabel(light.level)
            color: light.textColor
            font.family: "微软雅黑"
            font.pixelSize: light.fontSize
        }
    }

    MouseArea {
        id: area
        objectName: "light_area"
        anchors.fill: parent
        enabled: !light.compact
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: light.pinned = !light.pinned
    }

    Item {
        id: details
        objectName: "light_details"
        visible: !light.compact && (area.containsMouse || light.pinned)
        z: 30
        x: 0
        y: -height - light.detailsLift
        width: 300
        height: rows.height + 20

        Rectangle {
            anchors.fill: parent
            color: "black"
            opacity: 0.6
        }
        Column {
            id: rows
            x: 15
            y: 10
            width: parent.width - 30
            Repeater {
                model: light.health ? [
                    { level: light.health.platformLevel, text: light.health.platformText },
                    { level: light.health.chatLevel, text: light.health.chatText },
                    { level: light.health.streamLevel, text: light.health.streamText }
                ] : []
                delegate: Row {
                    height: 30
                    spacing: 8
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8
                        height: 8
                        radius: 4
                        color: Logic.healthColor(modelData.level)
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.text
                        color: "white"
                        font.family: "微软雅黑"
                        font.pixelSize: 14
                    }
                }
            }
            Item {
                width: parent.width
                height: 26
                Text {
                    objectName: "light_figures"
                    // Under the stream's text, past its dot.
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: light.health ? Logic.streamFigures(light.health.bitrateSent,
                                                             light.health.framesDropped) : ""
                    color: "#E9E9E9"
                    font.family: "微软雅黑"
                    font.pixelSize: 13
                }
            }
        }
    }
}
