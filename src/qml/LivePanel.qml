import QtQuick 2.5
import "ViewLogic.js" as Logic

// The right-hand column of the live screen: notice, figures, top contributors, and the chat and
// questions tabs. It owns the chat and question models that the floating window shows as well.
Rectangle {
    id: panel
    width: 356
    color: "white"

    property var opt: direct_opt
    // The live screen, owner of the broadcast's figures.
    property var live: null
    property string notice: "暂无公告"
    property string notice_url: ""
    property int member_offset: 0
    property alias auto_pos: chat_view.auto_pos
    property alias current_tab: tab_heads.currentTab
    property alias talk_show_model: talk_show_model
    property alias list_question_model: list_question_model
    property alias list_member_model: list_member_model
    property alias chat_view: chat_view
    property alias question_view: question_view
    property alias chat_input: chat_input
    property alias member_strip: member_strip
    property alias member_tip: member_tip

    function appendLine(line) {
        if (!line)
            return
        talk_show_model.append(line)
        var drop = Logic.chatLinesToDrop(talk_show_model.count)
        if (drop > 0)
            talk_show_model.remove(0, drop)
    }

    function fillMembers(text) {
        var value = Logic.parseJson(text)
        list_member_model.clear()
        member_offset = 0
        var list = value && Array.isArray(value.list) ? value.list : []
        for (var i = 0; i < list.length && i < Logic.memberLimit; ++i) {
            list_member_model.append({ userPic: Logic.text(list[i].userAvatar),
                                       userName: Logic.text(list[i].nickName),
                                       userCoin: Logic.text(list[i].thisCostCount) })
        }
    }

    // Every poll hands over the whole list. Rows are rewritten in place rather than emptied and
    // refilled: a refilled list view lays its rows out afresh from the top, so a teacher who had
    // scrolled down would see other questions under the same scroll position every 5 seconds.
    function fillQuestions(text) {
        var list = Logic.parseJson(text)
        var rows = Array.isArray(list)
                ? list.filter(Logic.isObject).slice(0, Logic.questionLimit).map(Logic.questionRow)
                : []
        for (var i = 0; i < rows.length; ++i) {
            if (i < list_question_model.count)
                list_question_model.set(i, rows[i])
            else
                list_question_model.append(rows[i])
        }
        if (list_question_model.count > rows.length)
            list_question_model.remove(rows.length, list_question_model.count - rows.length)
    }

    function moveMembers(forward) {
        member_offset = Logic.memberOffset(member_offset, list_member_model.count,
                                           member_strip.width, forward)
    }

    Connections {
        target: panel.opt
        ignoreUnknownSignals: true
        function onUser_talk_msg(msg) {
            var x = Logic.parseJson(msg)
            if (Logic.isObject(x))
                panel.appendLine(Logic.talkLine(x))
        }
        function onUser_gift(gift) {
            var x = Logic.parseJson(gift)
            if (Logic.isObject(x))
                panel.appendLine(Logic.giftLine(x))
        }
        function onUser_red_pack(json) {
            var x = Logic.parseJson(json)
            if (Logic.isObject(x))
                panel.appendLine(Logic.redPackLine(x))
        }
        function onUser_enter(json) {
            var x = Logic.parseJson(json)
            if (Logic.isObject(x))
                panel.appendLine(Logic.enterLine(x))
        }
        function onUser_shut_msg(msg) {
            panel.appendLine(Logic.shutLine(msg))
        }
        function onUser_living_member(json) {
            panel.fillMembers(json)
        }
        function onUser_living_data(json) {
            var x = Logic.parseJson(json)
            if (!Logic.isObject(x) || !panel.live)
                return
            panel.live.gift_num = Number(x.coin) || 0
            panel.live.person_num = Number(x.allOnLine) || 0
        }
        function onGetQuestionMessageListSign(msg) {
            panel.fillQuestions(msg)
        }
        function onGetQuestionMessagesStatusSign(msg) {
            var list = Logic.parseJson(msg)
            if (!Array.isArray(list) || list.length === 0 || !panel.live)
                return
            panel.live.question_num = Number(list[0].totalCount) || 0
            panel.live.catch_num = Number(list[0].answerdCount) || 0
            panel.live.residual_num = Number(list[0].residualCount) || 0
        }
    }

    ListModel { id: talk_show_model }
    ListModel { id: list_question_model }
    ListModel { id: list_member_model }

    Rectangle {
        id: notice_bar
        width: parent.width
        height: 35
        color: "#E8E9EA"
        Text {
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.StyledText
            elide: Text.ElideRight
            text: '<font color="#FB742E">系统公告</font>: ' + Logic.escapeMarkup(panel.notice)
            font.family: "微软雅黑"
            font.pixelSize: 17
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: panel.notice_url !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: if (panel.notice_url !== "") Qt.openUrlExternally(panel.notice_url)
        }
        Component.onCompleted: {
            var value = Logic.parseJson(panel.opt.system_notice())
            if (Logic.isObject(value)) {
                panel.notice = Logic.text(value.title)
                panel.notice_url = Logic.text(value.url)
            }
        }
    }

    Row {
        id: data_row
        anchors.top: notice_bar.bottom
        x: 10
        height: 35
        spacing: 6
        Image {
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/img/images/direct_gift_num.png"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "本场收礼"
            font.family: "微软雅黑"
            font.pixelSize: 14
            font.bold: true
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: (panel.live ? panel.live.gift_num : 0) + " K币"
            color: "#fe4444"
            font.family: "微软雅黑"
            font.pixelSize: 15
        }
        Item { width: 21; height: 1 }
        Image {
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/img/images/direct_person_num.png"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "在线观众"
            font.family: "微软雅黑"
            font.pixelSize: 14
            font.bold: true
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: panel.live ? panel.live.person_num : 0
            color: "#fe4444"
            font.family: "微软雅黑"
            font.pixelSize: 15
        }
    }

    Item {
        id: contributors
        anchors.top: data_row.bottom
        anchors.topMargin: 5
        x: 10
        width: parent.width - 20
        height: 65
        Text {
            text: "送礼贡献榜"
            color: "grey"
            font.family: "微软雅黑"
            font.pixelSize: 12
            font.bold: true
        }
        Rectangle {
            id: member_bar
            anchors.bottom: parent.bottom
            width: parent.width
            height: 44
            color: "#AEAEAF"
            Item {
                id: left_arrow
                width: 25
                height: parent.height
                Image {
                    anchors.centerIn: parent
                    source: "qrc:/img/images/member_left.png"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: panel.moveMembers(false)
                }
            }
            ListView {
                id: member_strip
                objectName: "member_strip"
                anchors.left: left_arrow.right
                anchors.right: right_arrow.left
                height: parent.height
                orientation: ListView.Horizontal
                interactive: false
                clip: true
                model: list_member_model
                contentX: panel.member_offset * Logic.memberStep
                delegate: Item {
                    id: member_item
                    width: Logic.memberStep
                    height: 44
                    Image {
                        anchors.centerIn: parent
                        width: 36
                        height: 36
                        source: userPic
                        asynchronous: true
                    }
                    MouseArea {
                        anchors.fill: parent
                        hoverEnabled: true
                        onEntered: {
                            var p = member_item.mapToItem(panel, 0, member_item.height)
                            member_tip.x = p.x
                            member_tip.y = p.y
                            member_tip.nick = userName
                            member_tip.coin = userCoin
                            member_tip.visible = true
                        }
                        onExited: member_tip.visible = false
                    }
                }
            }
            Item {
                id: right_arrow
                anchors.right: parent.right
                width: 25
                height: parent.height
                Image {
                    anchors.centerIn: parent
                    source: "qrc:/img/images/member_right.png"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: panel.moveMembers(true)
                }
            }
        }
    }

    TabHeads {
        id: tab_heads
        anchors.top: contributors.bottom
        anchors.topMargin: 5
        width: parent.width
        headHeight: 45
    }

    ChatView {
        id: chat_view
        visible: tab_heads.currentTab === 0
        anchors.top: tab_heads.bottom
        anchors.topMargin: 5
        anchors.bottom: chat_input.top
        width: parent.width
        opt: panel.opt
        live: panel.live
        model: talk_show_model
    }

    ChatInput {
        id: chat_input
        visible: tab_heads.currentTab === 0
        anchors.bottom: parent.bottom
        width: parent.width
        height: 130
        opt: panel.opt
    }

    QuestionView {
        id: question_view
        visible: tab_heads.currentTab === 1
        anchors.top: tab_heads.bottom
        anchors.topMargin: 5
        anchors.bottom: parent.bottom
        width: parent.width
        opt: panel.opt
        live: panel.live
        model: list_question_model
        summary_gap: 8
    }

    Rectangle {
        id: member_tip
        property string nick: ""
        property string coin: ""
        visible: false
        z: 20
        width: 98
        height: 46
        color: Qt.rgba(0, 0, 0, 0.8)
        Column {
            anchors.fill: parent
            anchors.margins: 4
            spacing: 2
            Text {
                width: parent.width
                elide: Text.ElideRight
                textFormat: Text.PlainText  // a viewer's own name, shown as typed
                text: member_tip.nick
                color: "white"
                font.family: "微软雅黑"
                font.pixelSize: 14
            }
            Text {
                width: parent.width
                elide: Text.ElideRight
                text: "贡献K币" + member_tip.coin
                color: "white"
                font.family: "微软雅黑"
                font.pixelSize: 12
            }
        }
    }
}
