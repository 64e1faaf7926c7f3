import QtQuick 2.5
import QtGraphicalEffects 1.0
import an.qml.Controls 1.0
import "ViewLogic.js" as Logic

// The pre-flight check over the live screen: the chosen camera's picture, the microphone's
// meter, a test tone through the speaker, a test of the connection, and a plain summary at the
// end. It only advises: closing it, or never opening it, never keeps the teacher from going live.
Item {
    id: dialog
    property var check: typeof preflight !== "undefined" ? preflight : null
    property var opt: direct_opt
    // The camera preview to hand the controller back when the dialog closes.
    property var restorePreview: null
    // What the screen share shows, and the live screen's picker of it.
    property var shares: typeof share_sources !== "undefined" ? share_sources : null
    property var picker: null
    // "checking" or "summary".
    property string stage: "checking"
    // The tone played and the answer awaited.
    property bool asking: false
    property bool toneFailed: false
    property alias preview: preview_camera

    anchors.fill: parent
    visible: false
    z: 60

    function open() {
        stage = "checking"
        asking = false
        toneFailed = false
        if (check)
            check.begin()
        if (shares)
            shares.refresh()
        opt.m_preview_camera = preview_camera
        visible = true
    }

    function close() {
        visible = false
        opt.m_preview_camera = restorePreview
    }

    function playTone() {
        toneFailed = !check.playTone()
        asking = !toneFailed
    }

    function answer(heard) {
        check.answerSpeaker(heard)
        asking = false
    }

    function finish() {
        check.finish()
        stage = "summary"
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onWheel: wheel.accepted = true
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
        width: 560
        height: 500
        anchors.centerIn: parent
        color: "#F8F8F8"

        Item {
            id: head
            width: parent.width
            height: 40
            Text {
                x: 15
                anchors.verticalCenter: parent.verticalCenter
                text: "设备检测"
                color: "#686767"
                font.family: "微软雅黑"
                font.pixelSize: 14
            }
            Image {
                objectName: "preflight_close_image"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/img/images/select_close.png"
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -6
                    onClicked: dialog.close()
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: "#E8E8E8"
            }
        }

        // The four steps side by side with what they found.
        Item {
            id: steps
            visible: dialog.stage === "checking"
            x: 20
            y: head.height + 16
            width: parent.width - 40
            height: parent.height - y - 70

            Rectangle {
                id: picture
                width: 224
                height: 168
                color: "black"
                Paint_Bitmap {
                    id: preview_camera
                    anchors.fill: parent
                    m_videoSrcType: 1
                }
                Text {
                    anchors.centerIn: parent
                    visible: dialog.check && dialog.check.cameraName === ""
                    text: "没有找到摄像头"
                    color: "#9A9A9A"
                    font.family: "微软雅黑"
                    font.pixelSize: 14
                }
            }
            Column {
                anchors.left: picture.right
                anchors.leftMargin: 20
                anchors.right: parent.right
                spacing: 6
                StepTitle { text: "摄像头" }
                StepLine { text: dialog.check && dialog.check.cameraName !== "" ? dialog.check.cameraName : "未找到" }
                StepLine { text: "左侧应能看到您的画面" }
                Item { width: 1; height: 10 }
                StepTitle { text: "麦克风" }
                StepLine { text: dialog.check && dialog.check.microphoneName !== "" ? dialog.check.microphoneName : "未找到" }
                Row {
                    spacing: 10
                    LevelMeter {
                        objectName: "preflight_meter"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 150
                        height: 10
                        trackColor: "#DDDDDD"
                    }
                    StepLine {
                        objectName: "preflight_mic_state"
                        text: dialog.check && dialog.check.microphoneHeard ? "✓ 听到您的声音了" : "请说几句话"
                        color: dialog.check && dialog.check.microphoneHeard ? "#01a938" : "#686767"
                    }
                }
            }

            Column {
                y: picture.height + 20
                width: parent.width
                spacing: 6
                StepTitle { text: "扬声器" }
                Row {
                    spacing: 12
                    height: 30
                    StepLine {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 200
                        elide: Text.ElideRight
                        text: dialog.check && dialog.check.speakerName !== "" ? dialog.check.speakerName : "未找到"
                    }
                    ColorButton {
                        objectName: "preflight_tone"
                        visible: !dialog.asking
                        width: 96
                        height: 28
                        radius: 3
                        color: "#7CB4E5"
                        text: "播放测试音"
                        fontSize: 13
                        fontBold: false
                        onClicked: dialog.playTone()
                    }
                    StepLine {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: dialog.asking
                        text: "听到了吗?"
                    }
                    ColorButton {
                        objectName: "preflight_heard"
                        visible: dialog.asking
                        width: 62
                        height: 28
                        radius: 3
                        color: "#01a938"
                        text: "听到了"
                        fontSize: 13
                        fontBold: false
                        onClicked: dialog.answer(true)
                    }
                    ColorButton {
                        objectName: "preflight_not_heard"
                        visible: dialog.asking
                        width: 62
                        height: 28
                        radius: 3
                        color: "#E96769"
                        text: "没听到"
                        fontSize: 13
                        fontBold: false
                        onClicked: dialog.answer(false)
                    }
                    StepLine {
                        objectName: "preflight_speaker_state"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !dialog.asking
                        text: dialog.toneFailed ? "无法播放测试音"
                              : (dialog.check && dialog.check.speakerAnswer === 1 ? "✓ 听到了"
                              : (dialog.check && dialog.check.speakerAnswer === 2 ? "✗ 没听到" : ""))
                        color: dialog.check && dialog.check.speakerAnswer === 1 ? "#01a938" : "#DA5759"
                    }
                }
                Item { width: 1; height: 6 }
                StepTitle { text: "网络" }
                Row {
                    spacing: 12
                    height: 30
                    ColorButton {
                        objectName: "preflight_uplink"
                        enabled_: !(dialog.check && dialog.check.uplinkState === 1)
                        width: 96
                        height: 28
                        radius: 3
                        color: enabled_ ? "#7CB4E5" : "#9A9A9A"
                        text: "检测网络"
                        fontSize: 13
                        fontBold: false
                        onClicked: dialog.check.testConnection()
                    }
                    StepLine {
                        objectName: "preflight_uplink_state"
                        anchors.verticalCenter: parent.verticalCenter
                        text: dialog.check ? Logic.uplinkText(dialog.check.uplinkState, dialog.check.uplinkResult,
                                                              dialog.check.measuredKbps, dialog.check.neededKbps) : ""
                        color: dialog.check && Logic.uplinkGood(dialog.check.uplinkState, dialog.check.uplinkResult,
                                                               dialog.check.measuredKbps, dialog.check.neededKbps)
                               ? "#01a938" : "#686767"
                    }
                }
                // What the screen share will show, and the picker to change it.
                Row {
                    visible: dialog.shares !== null
                    spacing: 12
                    height: 30
                    StepTitle {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "屏幕共享"
                    }
                    StepLine {
                        objectName: "preflight_share_state"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 230
                        elide: Text.ElideRight
                        text: dialog.shares ? dialog.shares.chosenLabel : ""
                    }
                    ColorButton {
                        objectName: "preflight_share"
                        visible: dialog.picker !== null
                        width: 96
                        height: 28
                        radius: 3
                        color: "#7CB4E5"
                        text: "选择共享…"
                        fontSize: 13
                        fontBold: false
                        onClicked: dialog.picker.open(null)
                    }
                }
            }
        }

        // The verdict: all good, or each problem with what to do.
        Column {
            objectName: "preflight_summary"
            visible: dialog.stage === "summary"
            x: 30
            y: head.height + 30
            width: parent.width - 60
            spacing: 14
            Text {
                objectName: "preflight_headline"
                width: parent.width
                wrapMode: Text.WordWrap
                text: dialog.check ? dialog.check.headline : ""
                color: dialog.check && dialog.check.allGood ? "#01a938" : "#DA5759"
                font.family: "微软雅黑"
                font.pixelSize: 18
                font.bold: true
            }
            Repeater {
                model: dialog.check ? dialog.check.problems : []
                delegate: Text {
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: "· " + modelData
                    color: "#686767"
                    font.family: "微软雅黑"
                    font.pixelSize: 14
                }
            }
            Text {
                width: parent.width
                wrapMode: Text.WordWrap
                text: "检测结果仅供参考，不影响开始直播。"
                color: "#9A9A9A"
                font.family: "微软雅黑"
                font.pixelSize: 13
            }
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 22
            spacing: 20
            ColorButton {
                objectName: "preflight_again"
                visible: dialog.stage === "summary"
                width: 90
                height: 34
                radius: 3
                color: "#7CB4E5"
                text: "重新检测"
                fontSize: 15
                fontBold: false
                onClicked: dialog.open()
            }
            ColorButton {
                objectName: "preflight_finish"
                visible: dialog.stage === "checking"
                width: 90
                height: 34
                radius: 3
                color: "#E96769"
                text: "完成检测"
                fontSize: 15
                fontBold: false
                onClicked: dialog.finish()
            }
            ColorButton {
                objectName: "preflight_done"
                visible: dialog.stage === "summary"
                width: 90
                height: 34
                radius: 3
                color: "#E96769"
                text: "关闭"
                fontSize: 15
                fontBold: false
                onClicked: dialog.close()
            }
        }
    }
}
