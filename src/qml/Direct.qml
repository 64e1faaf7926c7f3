import QtQuick 2.5
import QtQuick.Window 2.2
import QtGraphicalEffects 1.0
import "ViewLogic.js" as Logic
import "ProductTexts.js" as Product

// The live screen's frame: title bar, body, share panel, confirmation box and the floating window.
Rectangle {
    id: direct_main
    color: "white"

    property var opt: direct_opt
    // The main window, hidden while the floating window stands in for it.
    property var win_parent: null
    property var talk_hint: null
    property bool logged_out: false
    property bool share_open: false

    property string user_name: ""
    property int user_type: 0
    property bool is_ok: false
    property int gift_num: 0
    property int person_num: 0
    property int question_num: 0
    property int catch_num: 0
    property int residual_num: 0
    property bool acceptEnterRoomMsg: true
    property alias body: playing
    property alias share_panel: share_panel
    property alias qr_area: qr_area
    property alias hint_box: hint_box
    property alias tally: broadcast_tally
    property alias summary_panel: summary_panel
    property alias preflight_dialog: preflight_dialog
    property alias share_picker: share_picker

    signal hint_btn_click(int hint_type)

    function ask(question, type) {
        hint_box.text = question
        hint_box.type = type
        hint_box.visible = true
    }

    // Ends the broadcast and shows how it went; the summary's "关闭" closes the program.
    function endWithSummary() {
        opt.end_direct()
        broadcast_tally.end()
        summary_panel.visible = true
    }

    // The pre-flight check; the camera preview goes back to the floating window afterwards.
    function openPreflight() {
        preflight_dialog.restorePreview = talk_hint ? talk_hint.preview_camera : null
        preflight_dialog.open()
    }

    // Asks what the screen share shows; `accepted` runs once the teacher has chosen.
    function pickShare(accepted) {
        share_picker.open(accepted)
    }

    function dock() {
        if (win_parent)
            win_parent.hide()
        if (talk_hint)
            talk_hint.show()
    }

    function openShare() {
        qr_area.visible = false
        share_open = true
    }

    function share(kind) {
        if (kind === 0)
            opt.copyClipboard(Product.SITE_URL)
        else if (kind === 1)
            opt.weiboShare(Product.SITE_URL)
        else if (kind === 2)
            opt.qqShare(Product.SITE_URL, Product.SITE_URL)
        share_open = false
    }

    function toggleQr() {
        if (!qr_area.visible)
            qr_picture.source = opt.getQRcodeShare()
        qr_area.visible = !qr_area.visible
    }

    onVisibleChanged: {
        // After a forced log-out the room selection's hand-over must not bring this screen back.
        if (visible && logged_out)
            visible = false
    }

    onHint_btn_click: if (hint_type === 1) opt.app_close()

    Component.onCompleted: {
        var component = Qt.createComponent("Direct_Hint_Msg.qml")
        if (component.status !== Component.Ready) {
            console.warn(component.errorString())
            return
        }
        talk_hint = component.createObject(direct_main, {
            x: Screen.desktopAvailableWidth - 400, y: Screen.desktopAvailableHeight - 750,
            width: 400, height: 750, opt: direct_main.opt, win_parent: direct_main.win_parent,
            win_direct_main: direct_main, list_model: playing.panel.talk_show_model,
            list_ask_model: playing.panel.list_question_model })
        if (win_parent)
            win_parent.talk_hint = talk_hint
    }

    onWin_parentChanged: {
        if (talk_hint)
            talk_hint.win_parent = win_parent
        if (win_parent && talk_hint)
            win_parent.talk_hint = talk_hint
    }

    Connections {
        target: direct_main.opt
        ignoreUnknownSignals: true
        function onSet_login_info(name, type) {
            direct_main.user_name = name
            direct_main.user_type = type
        }
        function onDirect_isok() {
            direct_main.is_ok = true
        }
        function onLogout() {
            direct_main.logged_out = true
            direct_main.visible = false
        }
    }

    Rectangle {
        id: title_bar
        width: parent.width
        height: 40
        color: "#DA5759"

        Row {
            x: 15
            height: parent.height
            spacing: 30
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Logic.welcomeText(direct_main.user_name, direct_main.user_type)
                color: "#E9E9E9"
                font.family: "微软雅黑"
                font.pixelSize: 14
            }
            Item {
                width: share_row.width
                height: parent.height
                Row {
                    id: share_row
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    Image {
                        width: 24
                        height: 22
                        source: "qrc:/img/images/direct_share.png"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "直播分享"
                        color: "#E9E9E9"
                        font.family: "微软雅黑"
                        font.pixelSize: 14
                    }
                }
                MouseArea {
                    objectName: "share_button"
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: direct_main.openShare()
                }
            }
        }

        ImageButton {
            id: close_button
            objectName: "close_button"
            anchors.right: parent.right
            source: "qrc:/img/images/icon_close_white.png"
            onClicked: direct_main.ask("您是否确认退出Vantrel客户端？", 1)
        }
        ImageButton {
            id: min_button
            anchors.right: close_button.left
            source: "qrc:/img/images/icon_small_white.png"
            onClicked: if (direct_main.opt.m_window) direct_main.opt.m_window.showMinimized()
        }
        ImageButton {
            objectName: "dock_button"
            anchors.right: min_button.left
            source: "qrc:/img/images/direct_screen_small.png"
            onClicked: direct_main.dock()
        }
    }

    Direct_Playing {
        id: playing
        anchors.top: title_bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        opt: direct_main.opt
        live: direct_main
    }

    // While the share panel is open, a click anywhere else closes it and goes through.
    MouseArea {
        anchors.fill: parent
        z: 40
        visible: direct_main.share_open
        onPressed: {
            share_open = false
            mouse.accepted = false
        }
    }

    Item {
        id: share_block
        x: 320
        y: 40
        z: 41
        width: 174
        height: share_panel.height + (qr_area.visible ? qr_area.height : 0)
        visible: direct_main.share_open

        Rectangle {
            id: share_panel
            objectName: "share_panel"
            width: 174
            height: 170
            color: "white"
            opacity: 0.9

            Column {
                width: parent.width
                ShareRow {
                    height: 34
                    icon: "qrc:/img/images/direct_copy.png"
                    label: "复制直播链接去推广"
                    onClicked: direct_main.share(0)
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    color: "#e4e4e4"
                }
                Item {
                    width: parent.width
                    height: 24
                    Text {
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: "分享至第三方平台"
                        color: "#999999"
                        font.family: "微软雅黑"
                        font.pixelSize: 12
                    }
                }
                ShareRow {
                    icon: "qrc:/img/images/direct_sina.png"
                    label: "新浪微博"
                    onClicked: direct_main.share(1)
                }
                ShareRow {
                    icon: "qrc:/img/images/direct_qq.png"
                    label: "QQ"
                    onClicked: direct_main.share(2)
                }
                ShareRow {
                    objectName: "share_weixin"
                    icon: "qrc:/img/images/direct_weixin.png"
                    label: "微信"
                    onClicked: direct_main.toggleQr()
                }
            }
        }

        Image {
            id: qr_area
            objectName: "qr_area"
            visible: false
            anchors.top: share_panel.bottom
            width: 174
            height: 173
            source: "qrc:/img/images/direct_erweima.png"
            Image {
                id: qr_picture
                anchors.horizontalCenter: parent.horizontalCenter
                y: 8
                width: Math.round(174 * 0.7)
                height: Math.round(173 * 0.7)
            }
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: qr_picture.bottom
                anchors.topMargin: 2
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: " 用微信扫描二维码"
                    color: "#999999"
                    font.family: "微软雅黑"
                    font.pixelSize: 12
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "分享至好友和朋友圈"
                    color: "#999999"
                    font.family: "微软雅黑"
                    font.pixelSize: 12
                }
            }
        }
    }

    BroadcastTally {
        id: broadcast_tally
        opt: direct_main.opt
        live: direct_main
    }

    SummaryPanel {
        id: summary_panel
        tally: broadcast_tally
        onCloseClicked: direct_main.opt.app_close()
    }

    PreflightCheck {
        id: preflight_dialog
        objectName: "preflight_dialog"
        opt: direct_main.opt
        picker: share_picker
    }

    SharePicker {
        id: share_picker
    }

    Item {
        id: hint_box
        objectName: "hint_box"
        property alias text: question.text
        property int type: -1
        anchors.fill: parent
        visible: false
        z: 50

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onWheel: wheel.accepted = true
        }

        DropShadow {
            anchors.fill: hint_panel
            source: hint_panel
            radius: 20
            samples: 30
            color: "#aa000000"
        }

        Rectangle {
            id: hint_panel
            width: 438
            // A long question wraps; the box grows with it.
            height: Math.max(276, question.y + question.height + 52 + 34 + 40)
            anchors.centerIn: parent
            color: "#F8F8F8"

            Item {
                id: hint_head
                width: parent.width
                height: 40
                Text {
                    x: 15
                    anchors.verticalCenter: parent.verticalCenter
                    text: "直播提示"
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
                        onClicked: hint_box.visible = false
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: "#E8E8E8"
                }
            }
            Text {
                id: question
                anchors.horizontalCenter: parent.horizontalCenter
                y: hint_head.height + 70
                width: Math.min(implicitWidth, parent.width - 40)
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                color: "#686767"
                font.family: "微软雅黑"
                font.pixelSize: 20
            }
            ColorButton {
                objectName: "hint_cancel"
                anchors.right: parent.horizontalCenter
                anchors.rightMargin: 10
                anchors.top: question.bottom
                anchors.topMargin: 52
                width: 62
                height: 34
                radius: 3
                color: "#7CB4E5"
                text: "取消"
                fontSize: 16
                fontBold: false
                onClicked: hint_box.visible = false
            }
            ColorButton {
                objectName: "hint_ok"
                anchors.left: parent.horizontalCenter
                anchors.leftMargin: 10
                anchors.top: question.bottom
                anchors.topMargin: 52
                width: 62
                height: 34
                radius: 3
                color: "#E96769"
                text: "确定"
                fontSize: 16
                fontBold: false
                onClicked: {
                    direct_main.hint_btn_click(hint_box.type)
                    hint_box.visible = false
                }
            }
        }
    }
}
