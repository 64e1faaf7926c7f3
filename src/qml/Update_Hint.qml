import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

// The forced update offer: confirm to download and hand over to the updater, or close the program.
Rectangle {
    id: update_main
    width: 438
    height: 390
    color: "#F7F8F9"

    property var updater: update_opt
    property var opt: direct_opt
    property string update_content: ""
    property string download_url: ""
    property string progess_hint: "0%"
    // Set by the first failure of the download, its check or the hand-over; the offer stays,
    // and closing the program is the way out, as before.
    property string failure_hint: ""
    property alias downloading: progress_block.visible
    property alias progress_value: progress_bar.value
    property alias progress_maximum: progress_bar.maximumValue

    function confirm() {
        if (download_url === "" || progress_block.visible)
            return
        confirm_button.visible = false
        progress_block.visible = true
        updater.startDownload(download_url)
    }

    Connections {
        target: update_main.updater
        ignoreUnknownSignals: true
        function onDownload_progess(read, total) {
            if (total > 0)
                update_main.progess_hint = Math.floor(read / total * 100) + "%"
            progress_bar.maximumValue = total
            progress_bar.value = read
        }
        function onDownload_fail(ecode) {
            if (update_main.failure_hint !== "")
                return
            update_main.failure_hint = ecode > 0 ? "更新失败（网络错误 " + ecode + "），请关闭程序后重试"
                                                 : "更新失败：安装包未通过校验或无法保存，请关闭程序后重试"
        }
    }

    Item {
        id: head
        width: parent.width
        height: 36
        Text {
            x: 15
            anchors.verticalCenter: parent.verticalCenter
            text: "提示"
            color: "#686767"
            font.family: "微软雅黑"
            font.pixelSize: 16
        }
        Image {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/img/images/select_close.png"
            MouseArea {
                anchors.fill: parent
                anchors.margins: -6
                onClicked: update_main.opt.app_close()
            }
        }
    }
    Rectangle {
        anchors.top: head.bottom
        width: parent.width
        height: 1
        color: "#686767"
    }

    Text {
        id: notice_line
        x: 25
        y: head.height + 1 + 20
        text: "您当前的版本不是最新，点击确定将会启动自动更新!"
        color: "#686767"
        font.family: "微软雅黑"
        font.pixelSize: 16
    }

    Flickable {
        id: content_area
        x: 25
        anchors.top: notice_line.bottom
        anchors.topMargin: 10
        width: parent.width - 50
        height: 215
        clip: true
        contentHeight: content_text.height
        Text {
            id: content_text
            width: content_area.width
            text: update_main.update_content
            wrapMode: Text.Wrap
            color: "#686767"
            font.family: "微软雅黑"
            font.pixelSize: 14
            lineHeight: 1.3
        }
    }

    // Without a download address the offer cannot be taken; say so where the progress would show.
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: confirm_button.top
        anchors.bottomMargin: 8
        visible: !progress_block.visible && update_main.download_url === ""
                 && update_main.progess_hint !== "0%"
        text: update_main.progess_hint
        color: "#DA5759"
        font.family: "微软雅黑"
        font.pixelSize: 14
    }

    ColorButton {
        id: confirm_button
        objectName: "update_confirm"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: 326
        height: 38
        radius: 0
        color: "#F8898B"
        text: "确定"
        fontBold: false
        onClicked: update_main.confirm()
    }

    Text {
        objectName: "update_failure"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: progress_block.top
        anchors.bottomMargin: 4
        visible: progress_block.visible && text !== ""
        text: update_main.failure_hint
        color: "#DA5759"
        font.family: "微软雅黑"
        font.pixelSize: 14
    }

    Column {
        id: progress_block
        visible: false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        spacing: 6
        Text {
            text: "当前更新进度:  " + update_main.progess_hint
            color: "#686767"
            font.family: "微软雅黑"
            font.pixelSize: 14
        }
        ProgressBar {
            id: progress_bar
            width: update_main.width - 30
            height: 40
            minimumValue: 0
            maximumValue: 100
            value: 0
            // Drawn here rather than by the desktop's style, which leaves the bar empty on some
            // desktops.
            style: ProgressBarStyle {
                background: Rectangle {
                    color: "#FFFFFF"
                    border.color: "#D5D5D5"
                    border.width: 1
                }
                progress: Rectangle {
                    color: "#F8898B"
                }
            }
        }
    }
}
