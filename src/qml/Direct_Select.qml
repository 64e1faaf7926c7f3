import QtQuick 2.5
import QtQuick.Controls 1.4
import "ViewLogic.js" as Logic
import "ProductTexts.js" as Product

// Room selection: the teacher's rooms, booking a broadcast for later today, or going live now.
Item {
    id: select_main
    width: 847
    height: 345

    property var opt: direct_opt
    property string user_name: ""
    property int user_type: 0
    property int direct_num: 1
    // The last reading of the room list failed: no room is shown or offered until one succeeds.
    property bool rooms_failed: false
    property string roomID: ""
    property string appointmentTitle: ""
    property string appointmentDateTime: ""
    property alias curIndex: room_list.currentIndex
    property alias direct_select_model: direct_select_model
    // The card is drawn this far inside the screen's rectangle; the window's shadow follows it.
    readonly property int card_inset: 5
    // The teacher chose a room to go live in; the screen has hidden itself.
    signal roomChosen()
    // Decided once: a broadcast can be booked only before 23:55.
    property bool can_appoint: true
    property int first_minute: 5
    property var hour_list: []
    property var minute_list: []

    property alias appointment_dialog: appointment_dialog
    property alias appointment_done_dialog: appointment_done_dialog
    property alias live_now_dialog: live_now_dialog
    property alias appointment_info_dialog: appointment_info_dialog
    property alias hour_box: hour_box
    property alias minute_box: minute_box
    property alias appointment_title_field: appointment_title
    property alias live_title_field: live_title

    function anyDialogOpen() {
        return appointment_dialog.visible || appointment_done_dialog.visible
                || live_now_dialog.visible || appointment_info_dialog.visible
    }

    function closeDialogs() {
        appointment_dialog.visible = false
        appointment_done_dialog.visible = false
        live_now_dialog.visible = false
        appointment_info_dialog.visible = false
    }

    function roomsUnavailable() {
        rooms_failed = true
        direct_select_model.clear()
        roomID = ""
        appointmentTitle = ""
        appointmentDateTime = ""
    }

    function fillRooms(text) {
        rooms_failed = false
        var rooms = Logic.parseJson(text)
        if (!Array.isArray(rooms)) {
            direct_num = 0
            return
        }
        direct_num = rooms.length
        if (rooms.length === 0)
            return
        direct_select_model.clear()
        for (var i = 0; i < rooms.length; ++i) {
            var room = rooms[i]
            direct_select_model.append({ direct_title: Logic.text(room.title),
                                         direct_image: Logic.text(room.pic),
                                         direct_state: Logic.text(room.state),
                                         direct_roomID: Logic.text(room.roomID),
                                         direct_channelName: Logic.text(room.channelName) })
        }
        selectRoom(0)
    }

    function selectRoom(index) {
        room_list.currentIndex = index
        roomID = direct_select_model.get(index).direct_roomID
        loadAppointment()
    }

    function loadAppointment() {
        var info = Logic.parseJson(opt.getAppointmentInfo(roomID))
        if (Logic.isObject(info)) {
            appointmentTitle = Logic.text(info.liveTitle)
            appointmentDateTime = Logic.text(info.startLiveTime)
        } else {
            appointmentTitle = ""
            appointmentDateTime = ""
        }
    }

    function rebuildTimeLists(hour, minute) {
        var lists = Logic.timeLists(hour, minute)
        first_minute = lists.firstMinute
        hour_list = lists.hours
        minute_list = lists.minutes
        hour_box.currentIndex = 0
        minute_box.currentIndex = 0
    }

    function openAppointment() {
        if (anyDialogOpen())
            return
        var now = new Date()
        rebuildTimeLists(now.getHours(), now.getMinutes())
        appointment_dialog.visible = true
    }

    function openLiveNow() {
        if (anyDialogOpen())
            return
        live_now_dialog.visible = true
    }

    function openAppointmentInfo() {
        if (anyDialogOpen())
            return
        info_title.text = appointmentTitle
        info_time.text = appointmentDateTime
        appointment_info_dialog.visible = true
    }

    function shareFromDialog(index, entry) {
        if (index === 0) {
            opt.copyClipboard(Product.SITE_URL)
        } else if (index === 1) {
            opt.weiboShare(Product.SITE_URL)
        } else if (index === 2) {
            opt.qqShare(Product.SITE_URL, Product.SITE_URL)
        } else {
            if (!qr_picture.visible)
                qr_picture.source = opt.getQRcodeShare()
            qr_picture.x = share_row.x + entry.x + (entry.width - qr_picture.width) / 2
            qr_picture.visible = !qr_picture.visible
        }
    }

    function completeAppointment() {
        var dateTime = Logic.appointmentDateTime(new Date(), hour_box.editText, minute_box.editText)
        if (!opt.set_appointment(roomID, appointment_title.text, dateTime))
            return
        opt.setRoomTitle(appointment_title.text)
        appointment_dialog.visible = false
        appointment_done_dialog.visible = true
        loadAppointment()
    }

    // Goes live in the selected room with `title`; the screen stays when the room is refused.
    function goLive(title) {
        if (!opt.set_room(roomID))
            return
        opt.setRoomTitle(title)
        closeDialogs()
        select_main.visible = false
        select_main.roomChosen()
    }

    Component.onCompleted: {
        var now = new Date()
        can_appoint = Logic.appointmentAllowed(now.getHours(), now.getMinutes())
    }

    Connections {
        target: select_main.opt
        ignoreUnknownSignals: true
        function onRoomsData(model) {
            if (model === "")
                select_main.roomsUnavailable()
            else
                select_main.fillRooms(model)
        }
        function onLogout() {
            select_main.closeDialogs()
            select_main.visible = false
        }
    }

    ListModel {
        id: direct_select_model
    }

    Rectangle {
        id: area
        anchors.centerIn: parent
        width: parent.width - 2 * card_inset
        height: parent.height - 2 * card_inset
        color: "white"

        Rectangle {
            id: title_bar
            width: parent.width
            height: 40
            color: "#DA5759"
            Text {
                x: 15
                anchors.verticalCenter: parent.verticalCenter
                text: Logic.welcomeText(select_main.user_name, select_main.user_type)
                color: "white"
                font.family: "微软雅黑"
                font.pixelSize: 14
                font.bold: true
            }
            ImageButton {
                id: close_button
                anchors.right: parent.right
                source: "qrc:/img/images/icon_close_white.png"
                onClicked: select_main.opt.app_close()
            }
            ImageButton {
                anchors.right: close_button.left
                source: "qrc:/img/images/icon_small_white.png"
                onClicked: if (select_main.opt.m_window) select_main.opt.m_window.showMinimized()
            }
        }

        Text {
            id: hint_line
            objectName: "rooms_header"
            x: 20
            anchors.top: title_bar.bottom
            anchors.topMargin: 20
            textFormat: Text.RichText
            text: Logic.roomsHeader(select_main.rooms_failed, select_main.direct_num)
            font.family: "微软雅黑"
            font.pixelSize: 15
        }

        ColorButton {
            objectName: "refresh_button"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: hint_line.verticalCenter
            width: 64
            height: 30
            radius: 5
            color: "#CECECF"
            text: "刷 新"
            fontSize: 17
            takesFocus: true
            onClicked: select_main.opt.get_rooms()
        }

        ListView {
            id: room_list
            objectName: "room_list"
            x: 20
            y: title_bar.height + 55
            width: parent.width - 40
            height: 145
            orientation: ListView.Horizontal
            spacing: 20
            clip: true
            model: direct_select_model
            highlightFollowsCurrentItem: false
            delegate: Item {
                width: 180
                height: 145
                Rectangle {
                    id: picture_frame
                    width: 180
                    height: 120
                    color: "#E6E6E6"
                    Image {
                        anchors.fill: parent
                        source: direct_image
                        fillMode: Image.PreserveAspectCrop
                        clip: true
                        asynchronous: true
                    }
                    Rectangle {
                        width: 60
                        height: 20
                        radius: 3
                        opacity: 0.5
                        color: "white"
                    }
                    Text {
                        width: 60
                        height: 20
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: direct_state === "LIVING" ? "我的直播" : "暂未直播"
                        color: direct_state === "LIVING" ? "#262626" : "#980101"
                        font.family: "微软雅黑"
                        font.pixelSize: 12
                    }
                    Rectangle {
                        anchors.right: parent.right
                        width: 60
                        height: 20
                        radius: 3
                        color: "#FF0000"
                        Text {
                            anchors.fill: parent
                            anchors.leftMargin: 2
                            anchors.rightMargin: 2
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            text: direct_channelName
                            color: "white"
                            font.family: "微软雅黑"
                            font.pixelSize: 12
                        }
                    }
                    Image {
                        anchors.left: parent.left
                        anchors.bottom: parent.bottom
                        anchors.margins: 4
                        source: index === room_list.currentIndex ? "qrc:/img/images/select_right.png"
                                                                 : "qrc:/img/images/select_un.png"
                    }
                }
                Text {
                    anchors.top: picture_frame.bottom
                    anchors.topMargin: 3
                    width: 180
                    elide: Text.ElideRight
                    text: direct_title
                    color: "#949494"
                    font.family: "微软雅黑"
                    font.pixelSize: 15
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: select_main.selectRoom(index)
                }
            }
        }

        Row {
            id: buttons
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 40
            spacing: 50
            ColorButton {
                id: appoint_button
                objectName: "appoint_button"
                visible: select_main.can_appoint
                enabled_: select_main.roomID !== ""
                color: enabled_ ? "#DA5759" : "#9A9A9A"
                width: 260
                height: 50
                text: "预约直播"
                fontSize: 20
                takesFocus: true
                onClicked: select_main.openAppointment()
            }
            ColorButton {
                objectName: "live_now_button"
                enabled_: select_main.roomID !== ""
                color: enabled_ ? "#DA5759" : "#9A9A9A"
                width: 260
                height: 50
                text: "马上直播"
                fontSize: 20
                takesFocus: true
                onClicked: select_main.openLiveNow()
            }
        }

        Text {
            id: appointment_link
            objectName: "appointment_link"
            visible: select_main.appointmentDateTime !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.horizontalCenterOffset: -(260 + 50) / 2
            anchors.top: buttons.bottom
            anchors.topMargin: 6
            textFormat: Text.RichText
            text: '您有 <font color="#FF7200"><u> 1场预约直播 </u></font>'
            color: "#888787"
            font.family: "微软雅黑"
            font.pixelSize: 15
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: select_main.openAppointmentInfo()
            }
        }
    }

    SelectDialog {
        id: appointment_dialog
        objectName: "appointment_dialog"
        anchors.centerIn: parent
        title: "预约直播"
        onCloseClicked: visible = false

        TitleField {
            id: appointment_title
            opt: select_main.opt
            x: 12
            y: 38
        }
        Item {
            x: 12
            y: 90
            width: 475
            height: 30
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "预约时间"
                color: "#686767"
                font.family: "微软雅黑"
                font.pixelSize: 15
            }
            Row {
                x: 75
                spacing: 10
                ComboBox {
                    id: date_box
                    width: 126
                    height: 30
                    editable: true
                    model: ["今天"]
                }
                ComboBox {
                    id: hour_box
                    width: 126
                    height: 30
                    editable: true
                    model: select_main.hour_list
                    onCurrentIndexChanged: {
                        if (currentIndex < 0)
                            return
                        select_main.minute_list = Logic.minutesForHour(currentIndex,
                                                                       select_main.first_minute)
                        minute_box.currentIndex = 0
                    }
                }
                ComboBox {
                    id: minute_box
                    width: 126
                    height: 30
                    editable: true
                    model: select_main.minute_list
                }
            }
        }
        ColorButton {
            objectName: "complete_appointment"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 136
            text: "完成预约"
            takesFocus: true
            keysClick: false
            onClicked: select_main.completeAppointment()
        }
    }

    SelectDialog {
        id: appointment_done_dialog
        objectName: "appointment_done_dialog"
        anchors.centerIn: parent
        onCloseClicked: visible = false
        onVisibleChanged: if (!visible) qr_picture.visible = false

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            text: "预约直播完成！"
            color: "#DA5759"
            font.family: "微软雅黑"
            font.pixelSize: 20
            font.bold: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 42
            text: "赶快去分享推广吧"
            color: "#969696"
            font.family: "微软雅黑"
            font.pixelSize: 15
        }
        Row {
            id: share_row
            anchors.horizontalCenter: parent.horizontalCenter
            y: 68
            spacing: 24
            Repeater {
                model: [
                    { icon: "qrc:/img/images/direct_copy.png", label: "复制直播链接去推广" },
                    { icon: "qrc:/img/images/direct_sina.png", label: "新浪微博" },
                    { icon: "qrc:/img/images/direct_qq.png", label: "QQ" },
                    { icon: "qrc:/img/images/direct_weixin.png", label: "微信" }
                ]
                delegate: Item {
                    id: entry
                    width: entry_column.width
                    height: entry_column.height
                    Column {
                        id: entry_column
                        spacing: 4
                        Image {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 28
                            height: 28
                            source: modelData.icon
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: modelData.label
                            color: "#333333"
                            font.family: "微软雅黑"
                            font.pixelSize: 14
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: select_main.shareFromDialog(index, entry)
                    }
                }
            }
        }
        ColorButton {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 138
            text: "确认"
            takesFocus: true
            onClicked: {
                appointment_done_dialog.visible = false
                appointment_dialog.visible = false
            }
        }
        Image {
            id: qr_picture
            objectName: "qr_picture"
            visible: false
            y: share_row.y + share_row.height + 4
            width: 100
            height: 100
            z: 2
        }
    }

    SelectDialog {
        id: live_now_dialog
        objectName: "live_now_dialog"
        anchors.centerIn: parent
        title: "马上直播"
        onCloseClicked: visible = false

        TitleField {
            id: live_title
            opt: select_main.opt
            x: 12
            y: 50
        }
        ColorButton {
            id: next_button
            objectName: "next_button"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 125
            text: "下一步"
            takesFocus: true
            onClicked: select_main.goLive(live_title.text)
        }
        Text {
            objectName: "skip_button"
            anchors.left: next_button.right
            anchors.leftMargin: 20
            anchors.verticalCenter: next_button.verticalCenter
            text: "不，跳过"
            color: "#7AB3E7"
            font.family: "微软雅黑"
            font.pixelSize: 15
            font.bold: true
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: select_main.goLive("")
            }
        }
    }

    SelectDialog {
        id: appointment_info_dialog
        objectName: "appointment_info_dialog"
        anchors.centerIn: parent
        onCloseClicked: visible = false

        Text {
            x: 15
            y: 10
            text: "您有一场预约直播"
            color: "#4F4F4F"
            font.family: "微软雅黑"
            font.pixelSize: 15
        }
        Grid {
            x: 40
            y: 48
            columns: 2
            rowSpacing: 12
            columnSpacing: 20
            Text {
                text: "直播标题"
                color: "#888787"
                font.family: "微软雅黑"
                font.pixelSize: 15
            }
            Text {
                id: info_title
                width: 360
                elide: Text.ElideRight
                color: "#4F4F4F"
                font.family: "微软雅黑"
                font.pixelSize: 15
            }
            Text {
                text: "预约时间"
                color: "#888787"
                font.family: "微软雅黑"
                font.pixelSize: 15
            }
            Text {
                id: info_time
                color: "#4F4F4F"
                font.family: "微软雅黑"
                font.pixelSize: 15
            }
        }
        ColorButton {
            objectName: "live_at_once"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 132
            color: "#6AD0AD"
            text: "立即直播"
            takesFocus: true
            onClicked: select_main.goLive(select_main.appointmentTitle)
        }
    }
}
