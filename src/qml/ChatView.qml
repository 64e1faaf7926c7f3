import QtQuick 2.5
import "ViewLogic.js" as Logic

// The chat tab: the arrivals box, the chat lines with their scroll bar, and the mute box.
// The list follows new lines while `auto_pos` holds; scrolling up stops that, reaching the end
// again resumes it.
Item {
    id: chat_view
    property var opt: direct_opt
    property var model: null
    // The live screen: owner of the arrivals setting shared with the floating window.
    property var live: null
    property bool auto_pos: true
    property alias list: chat_list
    property alias scroll_bar: chat_bar
    property alias mute_box: mute_box
    property alias full_name: full_name
    property alias arrivals_checked: arrivals_box.checked

    function contentChanged() {
        chat_bar.totalSize = chat_list.contentHeight
        if (auto_pos && chat_list.contentHeight > chat_list.height)
            chat_bar.currentPosition = chat_list.contentHeight - chat_list.height
    }

    function barMoved(position) {
        var state = Logic.followState(position, chat_bar.pageSize, chat_bar.totalSize,
                                      chat_list.contentHeight, chat_list.height)
        auto_pos = state.follow
        chat_list.contentY = chat_list.originY + state.contentOffset
    }

    function toggleArrivals() {
        if (!live)
            return
        live.acceptEnterRoomMsg = !live.acceptEnterRoomMsg
        opt.isAcceptUserEnterRoomMsg(live.acceptEnterRoomMsg)
    }

    function nameClicked(lineItem, type, id, nick, pic, sex) {
        full_name.hide()
        if (!Logic.canOpenMuteBox(type, type === 5 ? false : opt.isItself(id)))
            return
        var p = lineItem.mapToItem(chat_view, 0, 0)
        mute_box.openAt(Math.min(p.x, chat_view.width - mute_box.width), p.y, id, nick, pic, sex)
    }

    Rectangle {
        id: arrivals_row
        width: parent.width
        height: 30
        color: "#E1DFE1"
        Row {
            id: arrivals_box
            property bool checked: chat_view.live ? !chat_view.live.acceptEnterRoomMsg : false
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Rectangle {
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
                color: "white"
                border.width: 1
                border.color: "#969696"
                Image {
                    anchors.fill: parent
                    anchors.margins: 1
                    visible: arrivals_box.checked
                    source: "qrc:/img/images/radio_check.png"
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "不显示用户进入信息提示"
                color: "#555555"
                font.family: "微软雅黑"
                font.pixelSize: 13
            }
        }
        MouseArea {
            objectName: "arrivals_area"
            anchors.fill: arrivals_box
            onClicked: chat_view.toggleArrivals()
        }
    }

    ListView {
        id: chat_list
        anchors.top: arrivals_row.bottom
        anchors.left: parent.left
        anchors.right: bar_column.left
        anchors.bottom: parent.bottom
        clip: true
        interactive: false
        model: chat_view.model
        onContentHeightChanged: chat_view.contentChanged()
        onHeightChanged: chat_view.contentChanged()
        // The rows move under a resting mouse as new lines arrive; a name shown for one of them
        // would then stand over another.
        onContentYChanged: full_name.hide()
        delegate: ChatLine {
            id: chat_line
            width: chat_list.width
            icon: model.icon
            name: model.name
            content: model.content
            type: model.type
            onNameClicked: chat_view.nameClicked(chat_line.nameItem, model.type, model.id,
                                                 model.userNick, model.userPic, model.sex)
            onNameHovered: entered ? full_name.showFor(chat_line.nameItem, model.name)
                                   : full_name.hide()
        }
    }

    MouseArea {
        anchors.fill: chat_list
        acceptedButtons: Qt.NoButton
        onWheel: {
            var steps = -Math.round(wheel.angleDelta.y / 120)
            chat_bar.currentPosition = Logic.wheelPosition(chat_bar.currentPosition,
                                                           chat_bar.pageSize,
                                                           chat_bar.totalSize, steps)
        }
    }

    Rectangle {
        id: bar_column
        anchors.top: arrivals_row.bottom
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        width: 20
        color: "#f6f6f6"
        ScrollBar {
            id: chat_bar
            pageSize: chat_list.height
            totalSize: 0
            leftImage3: "qrc:/img/images/gdks.png"
            centerImage3: "qrc:/img/images/gdk.png"
            rightImage3: "qrc:/img/images/gdkx.png"
            onSignal_currentPositionChange: chat_view.barMoved(position)
        }
    }

    MuteBox {
        id: mute_box
        opt: chat_view.opt
    }

    FullNameLabel {
        id: full_name
    }
}
