import QtQuick 2.5
import QtGraphicalEffects 1.0

// What the screen share shows, picked over the live screen: every monitor and every window of
// other programs with a live picture, and "选择区域" to draw a rectangle on the desktop. The
// choice goes to the capture at once and is remembered for the next broadcast.
Item {
    id: picker
    objectName: "share_picker"
    property var sources: typeof share_sources !== "undefined" ? share_sources : null
    // Called once the teacher confirmed a choice (null: nothing more to do).
    property var onAccepted: null
    // The source picked in the list ("" until one is).
    property string pickedId: ""
    // Bumped every second so that the pictures are taken again.
    property int tick: 0
    property var regionSelector: null

    anchors.fill: parent
    visible: false
    z: 70

    // Shows the picker; `accepted` runs after a confirmed choice. Without the facade (a screen
    // shown on its own) the choice is the capture's as it stands.
    function open(accepted) {
        if (!sources) {
            if (accepted)
                accepted()
            return
        }
        onAccepted = accepted
        sources.refresh()
        pickedId = sources.chosenId !== "" ? sources.chosenId : firstMonitor()
        visible = true
        forceActiveFocus()
    }

    function firstMonitor() {
        var list = sources.sources
        return list.length > 0 ? list[0].sourceId : ""
    }

    function close() {
        visible = false
    }

    function finish() {
        var accepted = onAccepted
        onAccepted = null
        visible = false
        if (accepted)
            accepted()
    }

    function confirm() {
        if (pickedId !== "" && !sources.chooseSource(pickedId)) {
            // The window went away meanwhile: the list shows what is left.
            sources.refresh()
            pickedId = firstMonitor()
            return
        }
        finish()
    }

    function pickRegion() {
        if (!regionSelector) {
            var component = Qt.createComponent("RegionSelector.qml")
            if (component.status !== Component.Ready) {
                console.warn(component.errorString())
                return
            }
            regionSelector = component.createObject(picker)
            regionSelector.chosen.connect(function(x, y, w, h) {
                if (sources.chooseRegion(x, y, w, h))
                    picker.finish()
            })
        }
        regionSelector.open(sources.sources)
    }

    Keys.onEscapePressed: close()
    Keys.onReturnPressed: confirm()

    Timer {
        interval: 1000
        repeat: true
        running: picker.visible
        onTriggered: picker.tick += 1
    }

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
        width: 760
        height: 560
        anchors.centerIn: parent
        color: "#F8F8F8"

        Item {
            id: head
            width: parent.width
            height: 40
            Text {
                x: 15
                anchors.verticalCenter: parent.verticalCenter
                text: "选择共享内容"
                color: "#686767"
                font.family: "微软雅黑"
                font.pixelSize: 14
            }
            Image {
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/img/images/select_close.png"
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -6
                    onClicked: picker.close()
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: "#E8E8E8"
            }
        }

        GridView {
            id: grid
            objectName: "share_sources_grid"
            x: 20
            y: head.height + 12
            width: parent.width - 40
            height: parent.height - y - 70
            clip: true
            cellWidth: 240
            cellHeight: 176
            model: picker.visible && picker.sources ? picker.sources.sources : []
            delegate: Item {
                width: grid.cellWidth
                height: grid.cellHeight
                Rectangle {
                    id: cell
                    objectName: "share_source"
                    property string sourceId: modelData.sourceId
                    anchors.fill: parent
                    anchors.margins: 6
                    radius: 3
                    color: picker.pickedId === modelData.sourceId ? "#FDECEC" : "white"
                    border.width: 2
                    border.color: picker.pickedId === modelData.sourceId ? "#DA5759" : "#E8E8E8"
                    Rectangle {
                        id: frame
                        x: 8
                        y: 8
                        width: parent.width - 16
                        height: 124
                        color: "#2B2B2E"
                        Image {
                            anchors.fill: parent
                            fillMode: Image.PreserveAspectFit
                            asynchronous: true
                            cache: false
                            sourceSize.width: width
                            sourceSize.height: height
                            source: "image://share_thumbnail/" + modelData.sourceId + "?" + picker.tick
                        }
                    }
                    Text {
                        anchors.top: frame.bottom
                        anchors.topMargin: 6
                        x: 8
                        width: parent.width - 16
                        elide: Text.ElideRight
                        text: (modelData.kind === "monitor" ? "整个屏幕 " : "") + modelData.title
                              + (modelData.primary ? "（主屏幕）" : "")
                        color: "#333333"
                        font.family: "微软雅黑"
                        font.pixelSize: 13
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: picker.pickedId = modelData.sourceId
                        onDoubleClicked: {
                            picker.pickedId = modelData.sourceId
                            picker.confirm()
                        }
                    }
                }
            }
        }

        ColorButton {
            objectName: "share_region"
            anchors.left: parent.left
            anchors.leftMargin: 26
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 22
            width: 110
            height: 34
            radius: 3
            color: "#7CB4E5"
            text: "选择区域"
            fontSize: 15
            fontBold: false
            onClicked: picker.pickRegion()
        }

        Row {
            anchors.right: parent.right
            anchors.rightMargin: 26
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 22
            spacing: 20
            ColorButton {
                objectName: "share_cancel"
                width: 90
                height: 34
                radius: 3
                color: "#9A9A9A"
                text: "取消"
                fontSize: 15
                fontBold: false
                onClicked: picker.close()
            }
            ColorButton {
                objectName: "share_confirm"
                width: 110
                height: 34
                radius: 3
                color: "#E96769"
                text: "开始共享"
                fontSize: 15
                fontBold: false
                onClicked: picker.confirm()
            }
        }
    }
}
