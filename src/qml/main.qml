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
    // The room list and the live screen are most of what the window loads, and the teacher needs
    // neither before he has logged in: the program sets this once the login screen's first frame
    // is out, and both are built then, in one go on the GUI thread. Logging in takes a click and
    // a round trip to the platform, so the controller's signals that they listen to
    // (set_login_info, roomsData, direct_isok, logout) always find them built.
    property bool screens_ready: false
    readonly property var direct: direct_loader.item
    readonly property var direct_select: select_loader.item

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
        readonly property int inset: direct_select && direct_select.visible
                                     ? direct_select.card_inset : 0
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

        Loader {
            id: direct_loader
            // The loader sizes the live screen; a size bound on the screen itself would be
            // overwritten by the loader's.
            anchors.centerIn: parent
            width: win_main.width - space_bg
            height: win_main.height - space_bg
            active: win_main.screens_ready
            sourceComponent: Direct {
                objectName: "direct"
                visible: false
                win_parent: win_main
            }
        }

        Login {
            id: login
            objectName: "login"
            anchors.centerIn: parent
            message_box: show_msg
            Component.onCompleted: win_main.width = width + space_bg
            // Shown again by a log-out, from whichever screen: the window takes its size. Here
            // and below the height goes first: a width change re-centres the window with the
            // height it has by then, and a re-centring with the old height sets that height again.
            onVisibleChanged: {
                if (!visible) {
                    direct_select.visible = true
                } else {
                    win_main.height = height + space_bg
                    win_main.width = width + space_bg
                }
            }
        }

        Loader {
            id: select_loader
            anchors.centerIn: parent
            active: win_main.screens_ready
            sourceComponent: Direct_Select {
                id: select_screen
                objectName: "direct_select"
                visible: false
                user_name: direct ? direct.user_name : ""
                user_type: direct ? direct.user_type : 0
                onVisibleChanged: {
                    if (visible) {
                        win_main.height = select_screen.height + space_bg
                        win_main.width = select_screen.width + space_bg
                    }
                }
                onRoomChosen: {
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
