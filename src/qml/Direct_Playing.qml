import QtQuick 2.5
import an.qml.Controls 1.0
import "ViewLogic.js" as Logic

// The body of the live screen: the picture, the control bar with its menus, and the right panel.
Item {
    id: body
    property var opt: direct_opt
    // The live screen frame: its figures, confirmation box and docking.
    property var live: null

    property bool is_direct: false
    property int video_type: 0
    // The source type last given to the picture (1 camera, 2 screen); the item itself is
    // write-only.
    property int preview_src_type: 1
    property bool mic_open: true
    property bool camera_open: true
    property int switch_count: 20
    property string switch_text: Logic.switchLabel(video_type)
    property string lock_label: ""
    property int settings_entry: 0
    property alias camera_list_model: camera_list_model
    property alias mic_list_model: mic_list_model
    property alias camera_menu: camera_menu
    property alias mic_menu: mic_menu
    property alias settings_menu: settings_menu
    property alias aspect_menu: aspect_menu
    property alias clarity_menu: clarity_menu
    property alias switch_lock: switch_lock
    property alias start_button: start_button
    property alias pre_hint: pre_hint
    property alias panel: panel
    property alias paint: paint

    function fillDevices(listModel, text, defaultId, menu, choose) {
        var list = Logic.parseJson(text)
        listModel.clear()
        menu.curIndex = 0
        if (Array.isArray(list)) {
            for (var i = 0; i < list.length; ++i) {
                listModel.append({ name: Logic.text(list[i].name) })
                if (Logic.text(list[i].device_id) === defaultId) {
                    choose(i)
                    menu.curIndex = i
                }
            }
        }
    }

    function closeMenus() {
        mic_menu.visible = false
        camera_menu.visible = false
        settings_menu.visible = false
        aspect_menu.visible = false
        clarity_menu.visible = false
    }

    function openSettings(withAspect) {
        closeMenus()
        settings_menu.visible = true
        if (withAspect)
            openSettingsEntry(0)
    }

    function openSettingsEntry(entry) {
        settings_entry = entry
        aspect_menu.visible = entry === 0
        clarity_menu.visible = entry === 1
    }

    function openPreflight() {
        closeMenus()
        if (live)
            live.openPreflight()
    }

    function askStart() {
        if (!live || !live.is_ok)
            return
        live.ask(Logic.startQuestion(is_direct, chatConnected()), 0)
    }

    // Whether the chat server is connected; true where no connection model is set up (tests).
    function chatConnected() {
        return typeof connection_health === "undefined" || !connection_health
                || connection_health.chatLevel === 0
    }

    function startConfirmed() {
        if (is_direct) {
            live.endWithSummary()
        } else {
            if (video_type === 1 && live)
                live.dock()
            opt.star_direct(video_type)
            live.tally.start()
            pre_hint.visible = false
        }
        is_direct = !is_direct
    }

    // A switch to the screen asks first what to share; the switch happens once that is chosen.
    function switchSource() {
        if (switch_lock.running)
            return
        if (video_type === 0 && live)
            live.pickShare(applySwitch)
        else
            applySwitch()
    }

    function applySwitch() {
        video_type = video_type === 0 ? 1 : 0
        if (opt.is_direct()) {
            if (video_type === 1 && live)
                live.dock()
            switch_lock.first = true
            switch_lock.start()
            opt.set_direct_data(video_type)
        } else {
            preview_src_type = video_type + 1
            paint.m_videoSrcType = preview_src_type
        }
    }

    Connections {
        target: body.opt
        ignoreUnknownSignals: true
        function onCamera_list(list, default_camera) {
            body.fillDevices(camera_list_model, list, default_camera, camera_menu,
                             function(i) { body.opt.set_camera(i) })
            body.opt.set_open_camera(true)
        }
        function onMic_list(list, default_mic) {
            body.fillDevices(mic_list_model, list, default_mic, mic_menu,
                             function(i) { body.opt.set_mic(i) })
            body.opt.set_open_mic(true)
        }
        function onOpen_miced(is_open) {
            body.mic_open = is_open
        }
        function onOpen_cameraed(is_open) {
            body.camera_open = is_open
        }
        function onLogout() {
            body.opt.end_direct()
            body.is_direct = false
        }
    }

    // After devices were plugged in or out: the menus follow, marking the devices now in use,
    // and nothing is opened or closed here (the controller has done what the change needs).
    Connections {
        target: typeof device_notices !== "undefined" ? device_notices : null
        ignoreUnknownSignals: true
        function onListsChanged(mics, current_mic, cameras, current_camera) {
            body.fillDevices(mic_list_model, mics, current_mic, mic_menu, function(i) {})
            body.fillDevices(camera_list_model, cameras, current_camera, camera_menu,
                             function(i) {})
        }
    }

    Connections {
        target: body.live
        ignoreUnknownSignals: true
        function onHint_btn_click(hint_type) {
            if (hint_type === 0)
                body.startConfirmed()
        }
    }

    ListModel { id: camera_list_model }
    ListModel { id: mic_list_model }

    // After a switch while live the source stays locked for 20 seconds, counting down.
    Timer {
        id: switch_lock
        property bool first: true
        interval: 1000
        repeat: true
        triggeredOnStart: true
        onTriggered: {
            if (first) {
                body.lock_label = Logic.switchLabel(body.video_type)
                first = false
            }
            if (body.switch_count > 0) {
                body.switch_text = body.lock_label + " (" + body.switch_count + ")"
                body.switch_count = body.switch_count - 1
            } else {
                stop()
                body.switch_text = Qt.binding(function() { return Logic.switchLabel(body.video_type) })
                body.switch_count = 20
            }
        }
    }

    Rectangle {
        id: video_area
        anchors.left: parent.left
        anchors.right: panel.left
        height: parent.height - 81
        color: "black"

        Paint_Bitmap {
            id: paint
            anchors.fill: parent
            m_videoSrcType: 1
            Component.onCompleted: body.opt.m_paint = paint
        }

        LiveNotices {
            objectName: "live_notices"
            anchors.top: parent.top
            anchors.topMargin: 16
            anchors.horizontalCenter: parent.horizontalCenter
            z: 5
        }

        RecordingSwitch {
            x: 12
            y: 12
            z: 5
        }

        Item {
            id: pre_hint
            objectName: "pre_hint"
            width: 400
            height: 200
            anchors.centerIn: parent
            Rectangle {
                anchors.fill: parent
                color: "black"
                opacity: 0.6
            }
            Column {
                anchors.centerIn: parent
                spacing: 35 - 27
                Repeater {
                    model: ["当前为预播状态，调试好设备", "请点击下方", "【开始直播】"]
                    delegate: Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        height: 27
                        text: modelData
                        color: "white"
                        font.family: "微软雅黑"
                        font.pixelSize: 20
                        font.bold: true
                    }
                }
            }
        }
    }

    Rectangle {
        id: control_bar
        anchors.left: parent.left
        anchors.right: panel.left
        anchors.top: video_area.bottom
        anchors.topMargin: 1
        height: 80
        color: "#424246"

        Row {
            x: 40
            anchors.verticalCenter: parent.verticalCenter
            spacing: 40
            Row {
                id: mic_group
                spacing: 6
                Image {
                    objectName: "mic_button"
                    source: body.mic_open ? "qrc:/img/images/mic_start.png" : "qrc:/img/images/mic_end.png"
                    MouseArea {
                        anchors.fill: parent
                        onClicked: body.opt.set_open_mic(!body.mic_open)
                    }
                }
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    source: "qrc:/img/images/icon_up.png"
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -8
                        onClicked: {
                            body.closeMenus()
                            mic_menu.visible = true
                        }
                    }
                }
            }
            Row {
                id: camera_group
                spacing: 6
                Image {
                    objectName: "camera_button"
                    source: body.camera_open ? "qrc:/img/images/video_start.png" : "qrc:/img/images/video_end.png"
                    MouseArea {
                        anchors.fill: parent
                        onClicked: body.opt.set_open_camera(!body.camera_open)
                    }
                }
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    source: "qrc:/img/images/icon_up.png"
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -8
                        onClicked: {
                            body.closeMenus()
                            camera_menu.visible = true
                        }
                    }
                }
            }
            Row {
                id: settings_group
                spacing: 6
                Image {
                    objectName: "settings_button"
                    source: "qrc:/img/images/icon_set_info.png"
                    MouseArea {
                        anchors.fill: parent
                        onClicked: body.openSettings(true)
                    }
                }
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    source: "qrc:/img/images/icon_up.png"
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -8
                        onClicked: body.openSettings(false)
                    }
                }
            }
        }

        // Under the microphone and its arrow, so the bar's buttons keep their places.
        LevelMeter {
            objectName: "mic_meter_bar"
            x: 40
            anchors.top: parent.verticalCenter
            anchors.topMargin: 18
            width: 46
            height: 5
        }

        ConnectionLight {
            id: connection_light
            objectName: "connection_light"
            anchors.right: source_switch.left
            anchors.rightMargin: 35
            anchors.verticalCenter: parent.verticalCenter
            // The panel opens over the picture, clear of the bar.
            detailsLift: y + 5
        }

        Item {
            id: source_switch
            objectName: "source_switch"
            anchors.right: start_button.left
            anchors.rightMargin: 35
            anchors.verticalCenter: parent.verticalCenter
            width: 115
            height: 30
            opacity: switch_lock.running ? 0.6 : 1
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    source: body.video_type === 0 ? "qrc:/img/images/direct_desk.png"
                                                  : "qrc:/img/images/direct_camera.png"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: body.switch_text
                    color: "white"
                    font.family: "微软雅黑"
                    font.pixelSize: 15
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: !switch_lock.running
                cursorShape: Qt.PointingHandCursor
                onClicked: body.switchSource()
            }
        }

        // The pre-flight check, offered before going live and at any time after.
        Text {
            id: preflight_button
            objectName: "preflight_button"
            anchors.right: connection_light.left
            anchors.rightMargin: 30
            anchors.verticalCenter: parent.verticalCenter
            text: "设备检测"
            color: "white"
            font.family: "微软雅黑"
            font.pixelSize: 15
            font.underline: preflight_area.containsMouse
            MouseArea {
                id: preflight_area
                anchors.fill: parent
                anchors.margins: -6
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: body.openPreflight()
            }
        }

        ColorButton {
            id: start_button
            objectName: "start_button"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 100
            height: 30
            radius: 2
            enabled_: body.live ? body.live.is_ok : false
            color: !enabled_ ? "#9A9A9A" : (body.is_direct ? "#DA5759" : "#01a938")
            text: body.is_direct ? "结束直播" : "开始直播"
            fontSize: 16
            onClicked: body.askStart()
        }
    }

    // While a menu is open, any click elsewhere closes it and still reaches what lies under it.
    MouseArea {
        anchors.fill: parent
        z: 25
        visible: mic_menu.visible || camera_menu.visible || settings_menu.visible
        onPressed: {
            body.closeMenus()
            mouse.accepted = false
        }
    }

    DeviceMenu {
        id: mic_menu
        objectName: "mic_menu"
        x: control_bar.x + 40
        y: control_bar.y + mic_group.y + (control_bar.height - mic_group.height) / 2 - 5 - height
        model: mic_list_model
        onChosen: {
            body.opt.set_mic(index)
            body.opt.set_open_mic(true)
        }
        onCheckAsked: body.openPreflight()
    }

    DeviceMenu {
        id: camera_menu
        objectName: "camera_menu"
        x: control_bar.x + 40 + mic_group.width + 40
        y: control_bar.y + (control_bar.height - camera_group.height) / 2 - 5 - height
        model: camera_list_model
        onChosen: {
            body.opt.set_camera(index)
            body.opt.set_open_camera(true)
        }
        onCheckAsked: body.openPreflight()
    }

    Column {
        id: settings_menu
        objectName: "settings_menu"
        visible: false
        z: 30
        x: control_bar.x + 40 + mic_group.width + 40 + camera_group.width + 40
        y: control_bar.y + (control_bar.height - settings_group.height) / 2 - 5 - height
        width: 128
        Repeater {
            model: ["显示比例", "清晰度"]
            delegate: Item {
                width: 128
                height: 60
                Rectangle {
                    anchors.fill: parent
                    color: "black"
                    opacity: 0.6
                }
                Text {
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData
                    color: "white"
                    font.family: "微软雅黑"
                    font.pixelSize: 15
                }
                Image {
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    visible: index === body.settings_entry
                    source: "qrc:/img/images/select_trun_right.png"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: body.openSettingsEntry(index)
                }
            }
        }
    }

    ChoiceMenu {
        id: aspect_menu
        objectName: "aspect_menu"
        x: settings_menu.x + settings_menu.width
        y: settings_menu.y
        choices: ["4:3", "16:9"]
        onChosen: body.opt.direct_change_role(aspect_menu.curIndex, clarity_menu.curIndex)
    }

    ChoiceMenu {
        id: clarity_menu
        objectName: "clarity_menu"
        x: settings_menu.x + settings_menu.width
        y: settings_menu.y + 60
        choices: ["标清", "高清"]
        onChosen: body.opt.direct_change_role(aspect_menu.curIndex, clarity_menu.curIndex)
    }

    LivePanel {
        id: panel
        anchors.right: parent.right
        height: parent.height
        opt: body.opt
        live: body.live
    }
}
