import QtQuick 2.5
import QtQuick.Window 2.2
import QtGraphicalEffects 1.0
import an.qml.Controls 1.0

// The floating chat window that stands in for the main window while the screen is broadcast.
// It shows the live screen's chat and question models, so both always hold the same lines.
Window {
    id: hint_win
    title: "Vantrel"
    flags: Qt.FramelessWindowHint | Qt.WindowSystemMenuHint | Qt.WindowMinimizeButtonHint | Qt.Window
    color: "transparent"
    visible: false
    width: 400
    height: 750

    property var opt: direct_opt
    property alias list_model: chat_view.model
    property alias list_ask_model: question_view.model
    property alias auto_pos: chat_view.auto_pos
    property var win_parent: null
    property var win_direct_main: null
    property alias current_tab: tab_heads.currentTab
    property alias chat_view: chat_view
    property alias question_view: question_view
    property alias chat_input: chat_input
    property alias preview_camera: preview_camera

    function backToMain() {
        hide()
        if (win_parent)
            win_parent.show()
    }

    Connections {
        target: hint_win.opt
        ignoreUnknownSignals: true
        function onLogout() {
            hint_win.backToMain()
        }
    }

    Rectangle {
        id: content
        anchors.centerIn: parent
        width: parent.width - 30
        height: parent.height - 30
        color: "white"
        clip: true

        Rectangle {
            id: head
            width: parent.width
            height: 42
            radius: 5
            color: "#DB5658"

            MouseArea {
                anchors.fill: parent
                property point pressPoint
                onPressed: pressPoint = Qt.point(mouse.x, mouse.y)
                onPositionChanged: {
                    hint_win.x += mouse.x - pressPoint.x
                    hint_win.y += mouse.y - pressPoint.y
                }
            }
            Image {
                id: head_logo
                x: 15
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/img/images/logo_icon_white.png"
            }
            Text {
                anchors.left: head_logo.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: "Vantrel讲师客户端"
                color: "white"
                font.family: "微软雅黑"
                font.pixelSize: 15
                font.bold: true
            }
            ImageButton {
                id: back_button
                objectName: "back_button"
                anchors.right: parent.right
                anchors.rightMargin: 1
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/img/images/icon_change_white.png"
                onClicked: hint_win.backToMain()
            }
            ImageButton {
                anchors.right: back_button.left
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/img/images/icon_small_white.png"
                onClicked: hint_win.showMinimized()
            }
        }

        Item {
            id: block
            anchors.top: head.bottom
            width: parent.width
            height: 305

            TabHeads {
                id: tab_heads
                width: parent.width
                headHeight: 35
            }
            ChatView {
                id: chat_view
                visible: tab_heads.currentTab === 0
                anchors.top: tab_heads.bottom
                anchors.bottom: parent.bottom
                width: parent.width
                opt: hint_win.opt
                live: hint_win.win_direct_main
            }
        }

        QuestionView {
            id: question_view
            visible: tab_heads.currentTab === 1
            anchors.top: block.top
            anchors.topMargin: 35
            width: parent.width
            // The question area, tab heads included, is 380 high.
            height: 380 - 35
            z: 1
            opt: hint_win.opt
            live: hint_win.win_direct_main
            summary_gap: 3
        }

        ChatInput {
            id: chat_input
            visible: tab_heads.currentTab === 0
            anchors.top: block.bottom
            width: parent.width
            height: 50 + 5 + 35 + 4
            opt: hint_win.opt
            area_height: 50
            button_width: 90
            button_height: 35
            label_size: 12
        }

        Rectangle {
            id: preview
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 40
            width: parent.width
            height: 230
            color: "black"
            Paint_Bitmap {
                id: preview_camera
                anchors.fill: parent
                m_videoSrcType: 1
                Component.onCompleted: hint_win.opt.m_preview_camera = preview_camera
            }
            LevelMeter {
                objectName: "float_meter"
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.margins: 10
                width: 100
                height: 6
            }
            // While docked the live screen is hidden: its notices (a shared window that closed,
            // a recording that stopped) show here.
            LiveNotices {
                objectName: "float_notices"
                anchors.top: parent.top
                anchors.topMargin: 10
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width - 20
            }
        }

        ConnectionLight {
            objectName: "connection_light"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.bottom: parent.bottom
            height: 40
            compact: true
            textColor: "#686767"
            fontSize: 14
        }

        Row {
            anchors.bottom: parent.bottom
            x: 10
            height: 40
            spacing: 6
            Image {
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/img/images/direct_gift_num.png"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "收礼"
                color: "#fe4444"
                font.family: "微软雅黑"
                font.pixelSize: 14
                font.bold: true
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: (hint_win.win_direct_main ? hint_win.win_direct_main.gift_num : 0) + " K币"
                font.family: "微软雅黑"
                font.pixelSize: 15
            }
            Item { width: 21; height: 1 }
            Image {
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/img/images/direct_person_num.png"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "观众"
                color: "#fe4444"
                font.family: "微软雅黑"
                font.pixelSize: 14
                font.bold: true
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: hint_win.win_direct_main ? hint_win.win_direct_main.person_num : 0
                font.family: "微软雅黑"
                font.pixelSize: 15
            }
        }
    }

    DropShadow {
        anchors.fill: content
        source: content
        radius: 20
        samples: 30
        color: "#aa000000"
    }
}
