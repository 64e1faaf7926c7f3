import QtQuick 2.5
import QtTest 1.1
import "qrc:/ViewLogic.js" as Logic

// How chat and question rows size and wrap for names of any length and script, emoji and long
// words, in the live screen's panel and in the floating window, which share the models.
TestCase {
    id: test
    name: "Rows"
    width: 400
    height: 750
    when: windowShown
    // Hovering needs a shown window.
    visible: true

    ControllerDouble { id: controller }

    QtObject {
        id: liveScreen
        property int gift_num: 0
        property int person_num: 0
        property int question_num: 0
        property int catch_num: 0
        property int residual_num: 0
        property bool acceptEnterRoomMsg: true
    }

    // Names arrive cut to 40 characters at most; these are as long as that.
    readonly property string longLatin: "Maximilian Alexander von Breakout-Hunter"
    readonly property string longChinese: "只做龙头不做跟风的小王同学".repeat(4).slice(0, 40)
    readonly property string longWord: "Breakout".repeat(8).slice(0, 60)
    readonly property string sentence: "volume confirms the breakout and RSI divergence on the daily chart"

    function makePanel() {
        controller.reset()
        var panel = createTemporaryObject(Qt.createComponent("qrc:/LivePanel.qml"), test,
                                          { opt: controller, live: liveScreen, height: 645 })
        verify(panel)
        return panel
    }

    // The floating window, showing the panel's models.
    function makeFloating(panel) {
        var floating = createTemporaryObject(Qt.createComponent("qrc:/Direct_Hint_Msg.qml"), test,
                                             { opt: controller, win_direct_main: liveScreen,
                                               list_model: panel.talk_show_model,
                                               list_ask_model: panel.list_question_model })
        verify(floating)
        // Its rows take their width from the window, which has one once it is shown.
        floating.show()
        tryVerify(function () { return floating.chat_view.list.width > 0 })
        return floating
    }

    function post(kind, name, content) {
        var viewer = { userNick: name, sex: "0", userId: "u1", userPic: "" }
        if (kind === "talk") {
            viewer.content = content
            controller.user_talk_msg(JSON.stringify(viewer))
        } else if (kind === "gift") {
            viewer.giftName = content
            viewer.count = 3
            controller.user_gift(JSON.stringify(viewer))
        } else if (kind === "enter") {
            viewer.content = "u1&2&" + name
            controller.user_enter(JSON.stringify(viewer))
        } else {
            controller.user_shut_msg(name)
        }
    }

    function firstRow(list) {
        list.forceLayout()
        var row = list.itemAtIndex(0)
        verify(row)
        return row
    }

    function test_chat_row_data() {
        return [
            { tag: "short name", kind: "talk", name: "Kevin", content: "老师好！", cut: false, wraps: false },
            { tag: "long Latin name", kind: "talk", name: longLatin, content: "RSI divergence on the daily!", cut: true },
            { tag: "long Chinese name", kind: "talk", name: longChinese, content: "老师讲得太清楚了，终于看懂了", cut: true },
            { tag: "unbroken word", kind: "talk", name: "Tom_Trader", content: longWord, cut: false, wraps: true },
            { tag: "emoji", kind: "talk", name: "牛市🐂🐂", content: "今天又被主力洗出去了😭👍👍👍", cut: false },
            { tag: "empty name", kind: "talk", name: "", content: "打卡📈 " + sentence, cut: false, wraps: true },
            { tag: "gift from a long name", kind: "gift", name: longLatin, content: "涨停板", cut: true, wraps: false },
            { tag: "arrival of a long Latin name", kind: "enter", name: longLatin, content: "", cut: true, wraps: false },
            { tag: "arrival of a long Chinese name", kind: "enter", name: longChinese, content: "", cut: true, wraps: false },
            { tag: "arrival with emoji", kind: "enter", name: "韭菜也有春天🌱", content: "", cut: false, wraps: false },
            { tag: "mute notice of a long name", kind: "shut", name: longChinese, content: "", cut: false, wraps: true }
        ]
    }

    // `wraps`: the content takes more than one line, or exactly one; left out, the font decides.
    function test_chat_row(data) {
        var panel = makePanel()
        var floating = makeFloating(panel)
        post(data.kind, data.name, data.content)
        compare(panel.talk_show_model.count, 1)
        var lists = [panel.chat_view.list, floating.chat_view.list]
        for (var i = 0; i < lists.length; ++i) {
            var row = firstRow(lists[i])
            var name = row.nameItem
            var content = row.contentItem
            compare(name.truncated, data.cut)
            // Icon, name and content side by side, none over another, all before the margin.
            verify(name.x >= 16 + 24)
            verify(name.x + name.contentWidth <= content.x + 0.5)
            verify(content.x + content.width <= row.width - 30 + 0.5)
            if (data.wraps !== undefined)
                compare(content.lineCount > 1, data.wraps)
            if (row.oneLine) {
                compare(content.lineCount, 1)
                compare(row.height, 30)
                verify(name.y + name.height <= row.height)
                verify(content.y + content.height <= row.height)
                continue
            }
            // The content keeps its share of the row, never a column of single characters.
            verify(content.width >= row.textWidth * (1 - Logic.nameShare) - 1)
            verify(content.width >= 8 * content.font.pixelSize)
            // The row grows with every wrapped line.
            compare(row.height, content.y + content.height)
            verify(row.height >= content.y + content.lineCount * content.font.pixelSize * 1.5)
        }
    }

    TextMetrics { id: metrics }

    // The natural width of each line of a chat line's content, laid out in a 336 px line.
    function lineWidths(row) {
        var widths = []
        row.contentItem.lineLaidOut.connect(function (line) {
            if (line.number === 0)
                widths = []
            widths.push(line.implicitWidth)
        })
        row.width = 336
        return widths
    }

    // Whether each line holds whole words only: its natural width is that of a run of the words.
    function linesEndAtWords(widths, shown) {
        var words = shown.split(" ")
        var first = 0
        for (var n = 0; n < widths.length; ++n) {
            var last = first
            for (; last < words.length; ++last) {
                metrics.text = words.slice(first, last + 1).join(" ")
                if (Math.abs(metrics.advanceWidth - widths[n]) < 1)
                    break
            }
            if (last === words.length)
                return false
            first = last + 1
        }
        return first === words.length
    }

    function test_wrapping_data() {
        return [
            { tag: "words", content: sentence, inWords: false },
            { tag: "word longer than the line", content: longWord, inWords: true }
        ]
    }

    function test_wrapping(data) {
        var row = createTemporaryObject(Qt.createComponent("qrc:/ChatLine.qml"), test,
                                        { name: longLatin, content: data.content })
        var widths = lineWidths(row)
        var content = row.contentItem
        metrics.font = content.font
        verify(widths.length > 1)
        compare(widths.length, content.lineCount)
        if (!data.inWords) {
            verify(linesEndAtWords(widths, "：" + data.content))
            return
        }
        // Only a word longer than the line breaks inside it, and it fills every line it spans.
        verify(!linesEndAtWords(widths, "：" + data.content))
        for (var n = 1; n < widths.length - 1; ++n)
            verify(widths[n] > content.width - 2 * content.font.pixelSize)
    }

    function test_full_name_on_hover_data() {
        return [
            { tag: "cut name", name: longLatin, shown: true },
            { tag: "cut Chinese name", name: longChinese, shown: true },
            { tag: "whole name", name: "Kevin", shown: false }
        ]
    }

    function test_full_name_on_hover(data) {
        var panel = makePanel()
        var view = panel.chat_view
        post("talk", data.name, "老师好！")
        var row = firstRow(view.list)
        mouseMove(row.nameItem, 5, 5)
        compare(view.full_name.visible, data.shown)
        if (data.shown) {
            compare(view.full_name.text, data.name)
            // Under the name, inside the view, wrapped when wider than it.
            var nameBottom = row.nameItem.mapToItem(view, 0, row.nameItem.height).y
            compare(view.full_name.y, nameBottom)
            verify(view.full_name.x >= 0)
            verify(view.full_name.x + view.full_name.width <= view.width)
        }
        mouseMove(view, view.width - 30, view.height - 5)
        compare(view.full_name.visible, false)
    }

    function test_question_row_data() {
        return [
            { tag: "seven characters", name: "满仓踏空的老李", content: "老师，放量突破后回踩不破颈线，可以加仓吗？", cut: true },
            { tag: "long Latin name", name: longLatin, content: "What timeframe do you use to confirm a breakout?", cut: true },
            { tag: "long Chinese name", name: longChinese, content: "止损设在前低下方还是均线下方比较好？", cut: true },
            { tag: "emoji", name: "🚀一飞冲天🚀", content: "打卡📈👍" },
            { tag: "unbroken word", name: "Kevin", content: longWord, cut: false },
            { tag: "empty name", name: "", content: "老师能讲讲筹码峰怎么看吗？", cut: false }
        ]
    }

    function test_question_row(data) {
        var panel = makePanel()
        var floating = makeFloating(panel)
        panel.current_tab = 1
        floating.current_tab = 1
        controller.getQuestionMessageListSign(JSON.stringify([
            { askId: "q1", orderSum: 1, acountName: data.name, accountId: "a", content: data.content,
              askDate: "2026-05-01 10:00:00" }]))
        var lists = [panel.question_view.list, floating.question_view.list]
        for (var i = 0; i < lists.length; ++i) {
            var row = firstRow(lists[i])
            var asker = findChild(row, "asker")
            var date = findChild(row, "ask_date")
            var ask = findChild(row, "ask_text")
            // The name ends before the time stamp, which stays whole inside the row.
            verify(asker.x + asker.width < date.x)
            verify(date.x + date.width <= row.width)
            if (data.cut !== undefined)
                compare(asker.truncated, data.cut)
            // The question wraps in the row's width, never a character a line, and the row grows
            // with it; the buttons stay under it.
            compare(ask.x + ask.width, row.width - 10)
            verify(ask.lineCount <= Math.ceil(ask.implicitWidth / ask.width) + 1)
            compare(row.height, 70 + ask.height)
            var buttons = findChild(row, "ignore_button")
            verify(buttons.mapToItem(row, 0, 0).y >= ask.y + ask.height)
        }
    }

    function test_question_markup_shows_as_typed() {
        var panel = makePanel()
        panel.current_tab = 1
        var typed = '<font size="7">大</font><img src="http://127.0.0.1:9/x.png"> &amp; <b>B</b>'
        controller.getQuestionMessageListSign(JSON.stringify([
            { askId: "q1", orderSum: 1, acountName: "小明", accountId: "a", content: typed,
              askDate: "2026-05-01 10:00:00" }]))
        var ask = findChild(firstRow(panel.question_view.list), "ask_text")
        // Drawn as plain text, the line is as wide as the same characters in a plain Text;
        // taken as markup it would be one big character and a picture.
        var plain = Qt.createQmlObject('import QtQuick 2.0; Text { textFormat: Text.PlainText }',
                                       panel)
        plain.font = ask.font
        plain.text = "问：" + typed
        compare(ask.implicitWidth, plain.implicitWidth)
        plain.destroy()
    }

    function test_question_full_name_on_hover() {
        var panel = makePanel()
        panel.current_tab = 1
        controller.getQuestionMessageListSign(JSON.stringify([
            { askId: "q1", orderSum: 1, acountName: "满仓踏空的老李 <b>", accountId: "a", content: "问题",
              askDate: "2026-05-01 10:00:00" }]))
        var view = panel.question_view
        var asker = findChild(firstRow(view.list), "asker")
        verify(asker.truncated)
        mouseMove(asker, 5, 5)
        verify(view.full_name.visible)
        // Shown as text, never as markup.
        compare(view.full_name.text, "满仓踏空的老李 &lt;b&gt;")
        mouseMove(view, view.width - 30, view.height - 5)
        compare(view.full_name.visible, false)
        // Polls that bring the same question leave it; one that puts another in the row hides it.
        mouseMove(asker, 5, 5)
        verify(view.full_name.visible)
        controller.getQuestionMessageListSign(JSON.stringify([
            { askId: "q1", orderSum: 1, acountName: "满仓踏空的老李 <b>", accountId: "a", content: "问题",
              askDate: "2026-05-01 10:00:00" }]))
        compare(view.full_name.visible, true)
        controller.getQuestionMessageListSign(JSON.stringify([
            { askId: "q2", orderSum: 2, acountName: "Maximilian Alexander von Breakout-Hunter",
              accountId: "b", content: "问题", askDate: "2026-05-01 10:00:00" }]))
        compare(view.full_name.visible, false)
    }

    function test_hover_label_position_data() {
        return [
            { tag: "under the name", x: 50, y: 100, x0: 50, y0: 120 },
            { tag: "kept inside on the right", x: 300, y: 100, x0: 200, y0: 120 },
            { tag: "over the name at the bottom", x: 50, y: 390, x0: 50, y0: 350 }
        ]
    }

    function test_hover_label_position(data) {
        // A 150 x 40 label for a 20 px high name in a 350 x 400 view.
        var at = Logic.hoverLabelPosition(data.x, data.y, 20, 150, 40, 350, 400)
        compare(at.x, data.x0)
        compare(at.y, data.y0)
    }
}
