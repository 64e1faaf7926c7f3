import QtQuick 2.5
import QtTest 1.1

TestCase {
    id: test
    name: "ChatPanel"
    width: 356
    height: 645
    when: windowShown
    // A test case is hidden by default; the screens under test need a shown window for input.
    visible: true

    ControllerDouble { id: controller }

    // The live screen's figures and arrivals setting.
    QtObject {
        id: liveScreen
        property int gift_num: 0
        property int person_num: 0
        property int question_num: 0
        property int catch_num: 0
        property int residual_num: 0
        property bool acceptEnterRoomMsg: true
    }

    function makePanel() {
        controller.reset()
        controller.noChat = false
        controller.questionResult = true
        liveScreen.acceptEnterRoomMsg = true
        var panel = createTemporaryObject(Qt.createComponent("qrc:/LivePanel.qml"), test,
                                          { opt: controller, live: liveScreen, height: 645 })
        verify(panel)
        return panel
    }

    function talk(content, user) {
        controller.user_talk_msg(JSON.stringify({ content: content, userNick: "观众" + user, sex: "0",
                                                  userId: user, userPic: "" }))
    }

    // Lays the chat list out now, as a rendered frame would.
    function talkAndLayOut(view, content, user) {
        talk(content, user)
        view.list.forceLayout()
    }

    function test_signals_make_lines() {
        var panel = makePanel()
        talk("第一行\r\n第二行", "u1")
        controller.user_gift(JSON.stringify({ userPic: "", userNick: "Wang", sex: "1", userId: "u2",
                                              giftName: "鲜花", count: 3 }))
        controller.user_enter(JSON.stringify({ content: "a&1&Li", sex: "0", userId: "u3" }))
        controller.user_enter(JSON.stringify({ content: "a&2&Li", sex: "0", userId: "u3" }))
        controller.user_shut_msg("Zhao")
        controller.user_talk_msg("not json")
        var model = panel.talk_show_model
        compare(model.count, 4)
        compare(model.get(0).content, "第一行  第二行")
        compare(model.get(1).content, "送了鲜花 * 3")
        compare(model.get(1).type, 2)
        compare(model.get(2).name, "欢迎 Li")
        compare(model.get(3).type, 5)
    }

    function test_figures_and_counters() {
        var panel = makePanel()
        controller.user_living_data(JSON.stringify({ coin: 120, allOnLine: 37 }))
        controller.getQuestionMessagesStatusSign(JSON.stringify([{ answerdCount: 2, residualCount: 5, totalCount: 7 }]))
        compare(liveScreen.gift_num, 120)
        compare(liveScreen.person_num, 37)
        compare(liveScreen.question_num, 7)
        compare(liveScreen.catch_num, 2)
        compare(liveScreen.residual_num, 5)
    }

    function test_contributor_strip_limits() {
        var panel = makePanel()
        var list = []
        for (var i = 0; i < 12; ++i)
            list.push({ userAvatar: "", nickName: "n" + i, thisCostCount: i })
        controller.user_living_member(JSON.stringify({ list: list }))
        compare(panel.list_member_model.count, 10)
        for (var step = 0; step < 5; ++step)
            panel.moveMembers(true)
        compare(panel.member_offset, 3)
        compare(panel.member_strip.contentX, 3 * 44)
        controller.user_living_member(JSON.stringify({ list: list.slice(0, 2) }))
        compare(panel.list_member_model.count, 2)
        compare(panel.member_offset, 0)
        panel.moveMembers(true)
        compare(panel.member_offset, 0)
    }

    function test_following_rule() {
        var panel = makePanel()
        var view = panel.chat_view
        for (var i = 0; i < 40; ++i)
            talkAndLayOut(view, "消息 " + i, "u" + i)
        var list = view.list
        verify(list.contentHeight > list.height)
        compare(view.auto_pos, true)
        compare(view.scroll_bar.currentPosition, list.contentHeight - list.height)
        // Scrolling up stops the following.
        view.scroll_bar.currentPosition = 0
        compare(view.auto_pos, false)
        var before = view.scroll_bar.currentPosition
        talkAndLayOut(view, "新消息", "u99")
        compare(view.auto_pos, false)
        compare(view.scroll_bar.currentPosition, before)
        // Reaching the end again resumes it.
        view.scroll_bar.currentPosition = view.scroll_bar.totalSize
        compare(view.auto_pos, true)
        talkAndLayOut(view, "再来一条", "u100")
        compare(view.scroll_bar.currentPosition, list.contentHeight - list.height)
    }

    // A room of hours keeps only its newest lines, and the list still follows them.
    function test_chat_keeps_the_newest_lines() {
        var panel = makePanel()
        var view = panel.chat_view
        var model = panel.talk_show_model
        var total = 650
        for (var i = 0; i < total; ++i) {
            talk("消息 " + i, "u" + i)
            verify(model.count <= 600, "the chat grew to " + model.count + " lines")
        }
        view.list.forceLayout()
        compare(model.count, 550)
        compare(model.get(0).content, "消息 100")
        compare(model.get(model.count - 1).content, "消息 " + (total - 1))
        compare(view.auto_pos, true)
        // The scroll bar keeps whole pixels.
        fuzzyCompare(view.scroll_bar.currentPosition, view.list.contentHeight - view.list.height, 1)
    }

    function test_question_list_keeps_one_page() {
        var panel = makePanel()
        var page = []
        for (var i = 0; i < 150; ++i)
            page.push({ askId: "a" + i, acountName: "n" + i, content: "问题 " + i })
        controller.getQuestionMessageListSign(JSON.stringify(page))
        compare(panel.list_question_model.count, 100)
        compare(panel.list_question_model.get(99).askId, "a99")
    }

    function test_input_limit_and_keys() {
        var panel = makePanel()
        var edit = findChild(panel.chat_input, "chat_edit")
        edit.forceActiveFocus()
        for (var i = 0; i < 51; ++i)
            keyClick(Qt.Key_A)
        compare(edit.text.length, 50)
        edit.text = "第一行"
        edit.cursorPosition = 3
        keyClick(Qt.Key_Return, Qt.ControlModifier)
        compare(edit.text, "第一行\n")
        compare(controller.callsOf("send_talk_msg").length, 0)
        keyClick(Qt.Key_B)
        keyClick(Qt.Key_Return)
        compare(controller.callsOf("send_talk_msg"), ["send_talk_msg(第一行\nb)"])
        compare(edit.text, "")
    }

    function test_blank_text_is_neither_sent_nor_cleared() {
        var panel = makePanel()
        var edit = findChild(panel.chat_input, "chat_edit")
        edit.text = "   "
        edit.forceActiveFocus()
        edit.cursorPosition = 3
        keyClick(Qt.Key_Return)
        compare(controller.callsOf("send_talk_msg").length, 0)
        compare(edit.text, "   ")
    }

    function test_arrivals_box() {
        var panel = makePanel()
        var view = panel.chat_view
        compare(view.arrivals_checked, false)
        mouseClick(findChild(view, "arrivals_area"))
        compare(liveScreen.acceptEnterRoomMsg, false)
        compare(view.arrivals_checked, true)
        mouseClick(findChild(view, "arrivals_area"))
        compare(liveScreen.acceptEnterRoomMsg, true)
        compare(controller.callsOf("isAcceptUserEnterRoomMsg"),
                ["isAcceptUserEnterRoomMsg(false)", "isAcceptUserEnterRoomMsg(true)"])
    }

    function test_mute_box_data() {
        return [
            { tag: "viewer", id: "u1", type: 0, muted: false, opens: true, label: "将该用户禁言", sent: 1 },
            { tag: "muted viewer", id: "u1", type: 0, muted: true, opens: true, label: "该用户已禁言", sent: 0 },
            { tag: "teacher", id: "teacher", type: 0, muted: false, opens: false, label: "", sent: 0 },
            { tag: "notice", id: "", type: 5, muted: false, opens: false, label: "", sent: 0 }
        ]
    }

    function test_mute_box(data) {
        var panel = makePanel()
        controller.noChat = data.muted
        var view = panel.chat_view
        view.nameClicked(view, data.type, data.id, "nick", "pic", "0")
        compare(view.mute_box.visible, data.opens)
        if (!data.opens)
            return
        compare(view.mute_box.label.text, data.label)
        view.mute_box.activate()
        compare(view.mute_box.visible, false)
        compare(controller.callsOf("shut_or_out").length, data.sent)
        if (data.sent)
            compare(controller.callsOf("shut_or_out")[0], "shut_or_out(0,u1,nick,pic,0)")
    }

    function test_answer_removes_from_both_lists_data() {
        return [
            { tag: "accepted", accepted: true, left: 1 },
            { tag: "refused", accepted: false, left: 2 }
        ]
    }

    function test_answer_removes_from_both_lists(data) {
        var panel = makePanel()
        controller.questionResult = data.accepted
        var floating = createTemporaryObject(Qt.createComponent("qrc:/Direct_Hint_Msg.qml"), test,
                                             { opt: controller, win_direct_main: liveScreen,
                                               list_model: panel.talk_show_model,
                                               list_ask_model: panel.list_question_model })
        verify(floating)
        controller.getQuestionMessageListSign(JSON.stringify([
            { askId: "q1", orderSum: 1, acountName: "A", accountId: "a", content: "问题一", askDate: "10:00" },
            { askId: "q2", orderSum: 2, acountName: "B", accountId: "b", content: "问题二", askDate: "10:01" }]))
        compare(floating.question_view.list.count, 2)
        floating.question_view.answer(0, "2")
        compare(controller.callsOf("setUserQuessionStatus"), ["setUserQuessionStatus(q1,2)"])
        compare(panel.list_question_model.count, data.left)
        compare(floating.question_view.list.count, data.left)
        compare(panel.question_view.list.count, data.left)
    }

    function questions(count, firstName) {
        var list = []
        for (var i = 0; i < count; ++i)
            list.push({ askId: "q" + i, orderSum: i + 1, acountName: i === 0 ? firstName : "n" + i,
                        accountId: "a" + i, avatar: "", content: "问题 " + i,
                        askDate: "2026-05-01 10:00:00" })
        return JSON.stringify(list)
    }

    function test_question_poll_keeps_the_scrolled_place_data() {
        return [
            { tag: "same questions", count: 13, shown: 12 },
            { tag: "one answered elsewhere", count: 12, shown: 11 },
            { tag: "one more", count: 14, shown: 12 }
        ]
    }

    // Every poll hands over the whole list; a teacher reading the end of it stays there.
    function test_question_poll_keeps_the_scrolled_place(data) {
        var panel = makePanel()
        panel.current_tab = 1
        var list = panel.question_view.list
        controller.getQuestionMessageListSign(questions(13, "A"))
        list.forceLayout()
        panel.question_view.scroll_bar.currentPosition = panel.question_view.scroll_bar.totalSize
        list.forceLayout()
        compare(list.indexAt(10, list.contentY + list.height - 5), 12)
        controller.getQuestionMessageListSign(questions(data.count, "B"))
        list.forceLayout()
        compare(panel.list_question_model.count, data.count)
        compare(panel.list_question_model.get(0).acountName, "B")
        compare(list.indexAt(10, list.contentY + list.height - 5), data.shown)
    }

    function test_question_poll_rewrites_every_field() {
        var panel = makePanel()
        controller.getQuestionMessageListSign(JSON.stringify([
            { askId: 7, orderSum: 1, acountName: "A", accountId: "a", avatar: "qrc:/img/images/men.png",
              content: "问题一", askDate: "10:00" }]))
        controller.getQuestionMessageListSign(JSON.stringify([
            { askId: "q8", orderSum: "2", acountName: "B", content: "问题二" }, null]))
        var row = panel.list_question_model.get(0)
        compare(panel.list_question_model.count, 1)
        compare([row.askId, row.orderSum, row.acountName, row.accountId, row.avatar, row.content, row.askDate],
                ["q8", "2", "B", "", "", "问题二", ""])
    }

    function test_notice_bar_data() {
        return [
            { tag: "notice", text: JSON.stringify({ title: "今晚八点复盘", url: "http://127.0.0.1/n" }), notice: "今晚八点复盘" },
            { tag: "failed request", text: "null\n", notice: "暂无公告" },
            { tag: "not json", text: "<html>", notice: "暂无公告" }
        ]
    }

    function test_notice_bar(data) {
        controller.notice = data.text
        var panel = makePanel()
        compare(panel.notice, data.notice)
        controller.notice = ""
    }
}
