import QtQuick 2.5
import QtQuick.Window 2.2

Window {
    id: win_main
    title: "Vantrel"
    flags: Qt.FramelessWindowHint | Qt.WindowSystemMenuHint | Qt.WindowMinimizeButtonHint | Qt.Window
    color: "transparent"
    visible: true
    width: 1200
    height: 700

    property int defual_width: 1200
    property int defual_height: 700
    property int space_bg: 15
    property var talk_hint: null
    property int desk_width: Screen.desktopAvailableWidth
    property int desk_height: Screen.desktopAvailableHeight

    // Every width change re-centres the window on the available desktop.
    onWidthChanged: {
        x = desk_width / 2 - width / 2
        y = desk_height / 2 - height / 2
    }

    // The window's shadow around the shown screen's card: a nine-patch of a shadow blurred ahead
    // of time. Blurring the screens themselves cost a pass over the whole window for every frame
    // of the live picture, and blurring even a plain rectangle at run time took most of the
    // first frame's time on a software renderer.
    BorderImage {
        // The picture's card starts this far inside its edges.
        readonly property int shadow_extent: 30
        readonly property int inset: direct_select.visible ? direct_select.card_inset : 0
        anchors.centerIn: parent
        width: parent.width - space_bg - 2 * inset + 2 * shadow_extent
        height: parent.height - space_bg - 2 * inset + 2 * shadow_extent
        source: "qrc:/img/images/window_shadow.png"
        border.left: shadow_extent
        border.top: shadow_extent
        border.right: shadow_extent
        border.bottom: shadow_extent
    }

    Item {
        id: item_back
        anchors.fill: parent

        Direct {
            id: direct
            objectName: "direct"
            visible: false
            anchors.centerIn: parent
            width: win_main.width - space_bg
            height: win_main.height - space_bg
            win_parent: win_main
        }

        Login {
            id: login
            objectName: "login"
            anchors.centerIn: parent
            message_box: show_msg
            Component.onCompleted: win_main.width = width + space_bg
            onVisibleChanged: if (!visible) direct_select.visible = true
        }

        Direct_Select {
            id: direct_select
            objectName: "direct_select"
            visible: false
            anchors.centerIn: parent
            user_name: direct.user_name
            user_type: direct.user_type
            onVisibleChanged: {
                if (visible) {
                    win_main.width = width + space_bg
                    win_main.height = height + space_bg
                } else if (!login.visible) {
                    // Hidden by a chosen room, not by a forced log-out (which shows the login).
                    direct.visible = true
                    win_main.height = defual_height
                    win_main.width = defual_width
                }
            }
        }

        ShowMsg {
            id: show_msg
        }

        MouseArea {
            id: drag_area
            anchors.fill: parent
            z: -1
            property point pressPoint
            onPressed: pressPoint = Qt.point(mouse.x, mouse.y)
            onPositionChanged: {
                win_main.x += mouse.x - pressPoint.x
                win_main.y += mouse.y - pressPoint.y
            }
        }
    }
}
