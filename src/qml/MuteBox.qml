import QtQuick 2.5

// The little box that offers to mute a viewer whose name was clicked.
Rectangle {
    id: box
    property var opt: direct_opt
    property string userId: ""
    property string userNick: ""
    property string userPic: ""
    property string sex: ""
    property bool muted: false
    property alias label: label

    width: 95
    height: 30
    visible: false
    z: 10
    color: "white"
    border.width: 1
    border.color: "#333333"

    function openAt(px, py, id, nick, pic, userSex) {
        userId = id
        userNick = nick
        userPic = pic
        sex = userSex
        muted = opt.isNoChat(id)
        x = px
        y = py
        visible = true
    }

    function activate() {
        if (!muted)
            opt.shut_or_out(0, userId, userNick, userPic, sex)
        visible = false
    }

    Text {
        id: label
        anchors.centerIn: parent
        text: box.muted ? "该用户已禁言" : "将该用户禁言"
        color: area.containsMouse ? "#FE5151" : "#333333"
        font.family: "微软雅黑"
        font.pixelSize: 14
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: box.activate()
        onExited: box.visible = false
    }
}
