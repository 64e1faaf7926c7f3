import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import QtGraphicalEffects 1.0
import "ViewLogic.js" as Logic
import "ProductTexts.js" as Product

// The login screen: account form, forced-offline notice and the update offer.
Rectangle {
    id: rect_main
    width: 985
    height: 685
    color: "#ffffff"

    // The controller; tests hand in a stand-in with the same calls and signals.
    property var opt: direct_opt
    // The message dialog that reports a refused login (set by the main window).
    property var message_box: null
    property alias offline_hint_visible: offlineHint.visible
    property alias update_visible: item_update_hint.visible
    property alias account: user_field.text
    property alias password: pass_field.text
    property alias remember: remember_box.checked
    property alias update_dialog: update_hint

    function login() {
        var result = opt.direct_login(user_field.text, pass_field.text, remember_box.checked, false)
        if (result === 0) {
            rect_main.visible = false
            return
        }
        if (message_box) {
            message_box.text = Logic.loginMessage(result)
            message_box.open()
        }
    }

    function showUpdate(json) {
        var info = Logic.parseJson(json)
        if (!Logic.isObject(info))
            info = {}
        update_hint.update_content = Logic.text(info.updateContent)
        var url = Logic.text(info.uploadURL)
        if (url !== "")
            update_hint.download_url = url
        else
            update_hint.progess_hint = "下载地址错误"
        item_update_hint.visible = true
    }

    Component.onCompleted: {
        var remembered = opt.get_config()
        user_field.text = remembered ? remembered : ""
        remember_box.checked = user_field.text !== ""
    }

    Connections {
        target: rect_main.opt
        ignoreUnknownSignals: true
        function onLogout() {
            rect_main.visible = true
            offlineHint.visible = true
        }
        function onUpdate_hint(json) {
            rect_main.showUpdate(json)
        }
    }

    Image {
        id: login_bg
        anchors.top: parent.top
        width: parent.width
        height: 457
        source: "qrc:/img/images/login_bg.png"

        Image {
            id: close_img
            objectName: "login_close"
            anchors.top: parent.top
            anchors.right: parent.right
            source: "qrc:/img/images/login_close.png"
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: Qt.quit()
            }
        }

        Image {
            anchors.top: parent.top
            anchors.right: close_img.left
            anchors.rightMargin: 2
            source: "qrc:/img/images/login_min.png"
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: if (rect_main.opt.m_window) rect_main.opt.m_window.showMinimized()
            }
        }
    }

    Image {
        id: logo
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 158
        source: "qrc:/img/images/logo.png"
    }

    Rectangle {
        id: login_box
        width: 374
        height: 312
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: logo.bottom
        anchors.topMargin: 50
        color: "white"
        border.width: 1
        border.color: "#DD5555"
        radius: 2

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 14
            text: "登录"
            color: "#DD5555"
            font.family: "微软雅黑"
            font.pixelSize: 30
        }

        Rectangle {
            id: user_frame
            width: 302
            height: 46
            anchors.horizontalCenter: parent.horizontalCenter
            y: 68
            border.width: 1
            border.color: "#969696"
            Item {
                id: user_icon
                width: 40
                height: parent.height
                Image {
                    anchors.centerIn: parent
                    source: "qrc:/img/images/icon_username.png"
                }
            }
            TextField {
                id: user_field
                objectName: "account_field"
                anchors.left: user_icon.right
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                placeholderText: "帐号"
                font.family: "微软雅黑"
                font.pixelSize: 18
                style: TextFieldStyle {
                    textColor: "#969696"
                    placeholderTextColor: "#BDBDBD"
                    background: Item {}
                }
                onAccepted: pass_field.forceActiveFocus()
            }
        }

        Rectangle {
            id: pass_frame
            width: 302
            height: 46
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: user_frame.bottom
            anchors.topMargin: 10
            border.width: 1
            border.color: "#969696"
            Item {
                id: pass_icon
                width: 40
                height: parent.height
                Image {
                    anchors.centerIn: parent
                    source: "qrc:/img/images/icon_password.png"
                }
            }
            TextField {
                id: pass_field
                objectName: "password_field"
                anchors.left: pass_icon.right
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                placeholderText: "密码"
                echoMode: TextInput.Password
                font.family: "微软雅黑"
                font.pixelSize: 18
                style: TextFieldStyle {
                    textColor: "#969696"
                    placeholderTextColor: "#BDBDBD"
                    background: Item {}
                }
                onAccepted: if (!offlineHint.visible) rect_main.login()
            }
        }

        Item {
            id: remember_box
            property bool checked: false
            anchors.left: pass_frame.left
            anchors.top: pass_frame.bottom
            anchors.topMargin: 28
            width: remember_row.width
            height: 20
            Row {
                id: remember_row
                spacing: 8
                Rectangle {
                    width: 20
                    height: 20
                    border.width: 1
                    border.color: "red"
                    Image {
                        anchors.centerIn: parent
                        visible: remember_box.checked
                        source: "qrc:/img/images/radio_check.png"
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "记住帐号"
                    color: "#969696"
                    font.family: "微软雅黑"
                    font.pixelSize: 14
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: remember_box.checked = !remember_box.checked
            }
        }

        Rectangle {
            id: login_button
            objectName: "login_button"
            anchors.bottom: parent.bottom
            width: parent.width
            height: 60
            color: "#DD5555"
            radius: 2
            Text {
                anchors.centerIn: parent
                text: "登录"
                color: "white"
                font.family: "微软雅黑"
                font.pixelSize: 20
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: if (!offlineHint.visible) rect_main.login()
            }
        }
    }

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 34
        text: Product.FOOTER
        color: "#A3A3A3"
        font.family: "微软雅黑"
        font.pixelSize: 12
    }

    Rectangle {
        id: offlineHint
        objectName: "offlineHint"
        visible: false
        width: 500
        height: 200
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: logo.bottom
        anchors.topMargin: 100
        color: "white"
        border.width: 1
        border.color: "#686767"
        radius: 2

        // Clicks on the notice never reach the login form under it.
        MouseArea { anchors.fill: parent }

        Text {
            x: 15
            y: 10
            text: "提示"
            color: "#686767"
            font.family: "微软雅黑"
            font.pixelSize: 15
        }
        Image {
            anchors.right: parent.right
            anchors.rightMargin: 12
            y: 12
            source: "qrc:/img/images/select_close.png"
            MouseArea {
                anchors.fill: parent
                anchors.margins: -6
                onClicked: offlineHint.visible = false
            }
        }
        Rectangle {
            y: 40
            x: 1
            width: parent.width - 2
            height: 1
            color: "#969696"
        }
        Text {
            id: offline_text
            anchors.horizontalCenter: parent.horizontalCenter
            y: 60
            text: "您已通过其他客户端登陆"
            color: "#686767"
            font.family: "微软雅黑"
            font.pixelSize: 16
            font.bold: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: offline_text.bottom
            anchors.topMargin: 40 - offline_text.height
            text: "如有问题，请联系客服" + Product.HOTLINE
            color: "#A3A3A3"
            font.family: "微软雅黑"
            font.pixelSize: 14
        }
        ColorButton {
            objectName: "offline_ok"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 18
            text: "确定"
            color: "#DA5759"
            onClicked: {
                rect_main.opt.restart()
                rect_main.opt.app_close()
            }
        }
    }

    Item {
        id: item_update_hint
        objectName: "item_update_hint"
        anchors.fill: parent
        visible: false

        Rectangle {
            anchors.fill: parent
            color: "black"
            opacity: 0.4
        }
        // Every click outside the dialog is swallowed: the update cannot be skipped.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onWheel: wheel.accepted = true
        }
        Update_Hint {
            id: update_hint
            anchors.centerIn: parent
        }
    }

    DropShadow {
        anchors.fill: item_update_hint
        source: item_update_hint
        visible: item_update_hint.visible
        radius: 8
        samples: 16
        color: "#aa000000"
    }
}
