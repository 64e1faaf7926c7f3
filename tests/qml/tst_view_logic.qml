import QtQuick 2.5
import QtTest 1.1
import "qrc:/ViewLogic.js" as Logic

TestCase {
    name: "ViewLogic"

    function test_time_lists_data() {
        return [
            { tag: "10:03", h: 10, m: 3, hours: 14, firstHour: "10点", minutes: ["5分", "55分"], count: 11 },
            { tag: "10:05", h: 10, m: 5, hours: 14, firstHour: "10点", minutes: ["10分", "55分"], count: 10 },
            { tag: "10:55", h: 10, m: 55, hours: 13, firstHour: "11点", minutes: ["0分", "55分"], count: 12 },
            { tag: "23:57", h: 23, m: 57, hours: 1, firstHour: "23点", minutes: ["0分", "55分"], count: 12 },
            { tag: "00:00", h: 0, m: 0, hours: 24, firstHour: "0点", minutes: ["5分", "55分"], count: 11 }
        ]
    }

    function test_time_lists(data) {
        var lists = Logic.timeLists(data.h, data.m)
        compare(lists.hours.length, data.hours)
        compare(lists.hours[0], data.firstHour)
        compare(lists.hours[lists.hours.length - 1], "23点")
        compare(lists.minutes.length, data.count)
        compare(lists.minutes[0], data.minutes[0])
        compare(lists.minutes[lists.minutes.length - 1], data.minutes[1])
    }

    function test_later_hours_offer_every_minute() {
        var lists = Logic.timeLists(10, 3)
        compare(Logic.minutesForHour(0, lists.firstMinute)[0], "5分")
        compare(Logic.minutesForHour(1, lists.firstMinute).length, 12)
        compare(Logic.minutesForHour(1, lists.firstMinute)[0], "0分")
    }

    function test_appointment_allowed_data() {
        return [
            { tag: "23:54", h: 23, m: 54, allowed: true },
            { tag: "23:55", h: 23, m: 55, allowed: false },
            { tag: "23:59", h: 23, m: 59, allowed: false },
            { tag: "09:00", h: 9, m: 0, allowed: true }
        ]
    }

    function test_appointment_allowed(data) {
        compare(Logic.appointmentAllowed(data.h, data.m), data.allowed)
    }

    function test_date_time_text_data() {
        return [
            { tag: "padded", hour: "9点", minute: "5分", text: "2026-03-07 09:05:00" },
            { tag: "two digits", hour: "23点", minute: "55分", text: "2026-03-07 23:55:00" },
            { tag: "midnight", hour: "0点", minute: "0分", text: "2026-03-07 00:00:00" }
        ]
    }

    function test_date_time_text(data) {
        compare(Logic.appointmentDateTime(new Date(2026, 2, 7, 8, 0), data.hour, data.minute), data.text)
    }

    function test_login_messages_data() {
        return [
            { tag: "success", result: 0, text: "" },
            { tag: "both empty", result: -1, text: "请输入账号密码再登陆" },
            { tag: "account empty", result: -2, text: "请输入账号再登陆" },
            { tag: "password empty", result: -3, text: "请输入密码再登陆" },
            { tag: "wrong password", result: -4, text: "密码不正确，请重新登录" },
            { tag: "platform failure", result: -9, text: "您输入的账号或密码错误，请确认后再输入" },
            { tag: "platform unreachable", result: -10, text: "无法连接服务器，请检查网络后重试" },
            { tag: "positive", result: 3, text: "您输入的账号或密码错误，请确认后再输入" }
        ]
    }

    function test_login_messages(data) {
        compare(Logic.loginMessage(data.result), data.text)
    }

    function test_duration_text_data() {
        return [
            { tag: "none", ms: 0, text: "0秒" },
            { tag: "negative", ms: -5000, text: "0秒" },
            { tag: "seconds", ms: 12999, text: "12秒" },
            { tag: "minutes", ms: (5 * 60 + 3) * 1000, text: "5分03秒" },
            { tag: "hours", ms: ((1 * 60 + 5) * 60 + 12) * 1000, text: "1小时05分12秒" },
            { tag: "three hours", ms: 3 * 3600 * 1000, text: "3小时00分00秒" }
        ]
    }

    function test_duration_text(data) {
        compare(Logic.durationText(data.ms), data.text)
    }

    function tally(changes) {
        var base = { startedAt: 1000, endedAt: 1000 + 65000, peakAudience: 12, finalAudience: 7,
                     chatLines: 40, gifts: 3, coins: 880, questionsAnswered: 4,
                     questionsIgnored: 1, recording: "" }
        for (var key in changes)
            base[key] = changes[key]
        return base
    }

    function test_summary_rows_data() {
        return [
            { tag: "duration", changes: {}, label: "直播时长", value: "1分05秒" },
            { tag: "never started", changes: { startedAt: 0 }, label: "直播时长", value: "未开始" },
            { tag: "peak", changes: {}, label: "最高在线", value: "12 人" },
            { tag: "final", changes: {}, label: "结束时在线", value: "7 人" },
            { tag: "chat", changes: {}, label: "聊天消息", value: "40 条" },
            { tag: "gifts", changes: {}, label: "收到礼物", value: "3 次，共 880 K币" },
            { tag: "answered", changes: {}, label: "已答问题", value: "4 个" },
            { tag: "ignored", changes: {}, label: "忽略问题", value: "1 个" },
            { tag: "recording", changes: { recording: "服务端录像 2 个文件" }, label: "直播录像", value: "服务端录像 2 个文件" },
            { tag: "local recording", changes: { localRecording: "/home/t/Videos/Vantrel/a.mp4" },
              label: "本机录像", value: "/home/t/Videos/Vantrel/a.mp4" },
            { tag: "no local recording", changes: { localRecording: "" }, label: "本机录像", value: null }
        ]
    }

    function test_summary_rows(data) {
        var rows = Logic.summaryRows(tally(data.changes))
        var found = null
        for (var i = 0; i < rows.length; ++i) {
            if (rows[i].label === data.label)
                found = rows[i].value
        }
        compare(found, data.value)
    }

    function test_summary_has_no_recording_row_while_none_is_known() {
        var rows = Logic.summaryRows(tally({}))
        for (var i = 0; i < rows.length; ++i)
            verify(rows[i].label !== "直播录像")
    }

    function test_start_questions_data() {
        return [
            { tag: "end", live: true, chat: true, text: "您是否确认结束并关闭当前直播？" },
            { tag: "end without chat", live: true, chat: false, text: "您是否确认结束并关闭当前直播？" },
            { tag: "start", live: false, chat: true, text: "您是否确认开始直播？" },
            { tag: "start without chat", live: false, chat: false,
              text: "聊天服务器尚未连接，\n开始后观众的消息将无法显示。\n点“取消”等待连接，\n点“确定”仍然开始直播。" }
        ]
    }

    function test_start_questions(data) {
        compare(Logic.startQuestion(data.live, data.chat), data.text)
    }

    function test_input_limit_data() {
        var fifty = new Array(51).join("字")
        return [
            { tag: "short", text: "你好", cursor: 2, outText: "你好", outCursor: 2 },
            { tag: "exactly 50", text: fifty, cursor: 50, outText: fifty, outCursor: 50 },
            { tag: "51st at end", text: fifty + "多", cursor: 51, outText: fifty, outCursor: 50 },
            { tag: "51st in middle", text: "多" + fifty, cursor: 1, outText: "多" + fifty.substring(0, 49), outCursor: 1 },
            { tag: "paste past end", text: fifty + "abcdef", cursor: 56, outText: fifty, outCursor: 50 }
        ]
    }

    function test_input_limit(data) {
        var limited = Logic.limitInput(data.text, data.cursor)
        compare(limited.text, data.outText)
        compare(limited.cursor, data.outCursor)
    }

    function test_send_keys_data() {
        return [
            { tag: "return", key: Qt.Key_Return, mods: Qt.NoModifier, sends: true, breaks: false },
            { tag: "enter", key: Qt.Key_Enter, mods: Qt.KeypadModifier, sends: true, breaks: false },
            { tag: "ctrl return", key: Qt.Key_Return, mods: Qt.ControlModifier, sends: false, breaks: true },
            { tag: "ctrl enter", key: Qt.Key_Enter, mods: Qt.ControlModifier | Qt.KeypadModifier, sends: false, breaks: true },
            { tag: "letter", key: Qt.Key_A, mods: Qt.NoModifier, sends: false, breaks: false }
        ]
    }

    function test_send_keys(data) {
        compare(Logic.sendsOnKey(data.key, data.mods), data.sends)
        compare(Logic.breaksLineOnKey(data.key, data.mods), data.breaks)
    }

    function test_member_offset_data() {
        return [
            { tag: "fits, forward", offset: 0, count: 5, forward: true, result: 0 },
            { tag: "fits, back", offset: 0, count: 6, forward: false, result: 0 },
            { tag: "ten, forward", offset: 0, count: 10, forward: true, result: 1 },
            { tag: "ten, at the end", offset: 3, count: 10, forward: true, result: 3 },
            { tag: "ten, back", offset: 2, count: 10, forward: false, result: 1 },
            { tag: "ten, at the start", offset: 0, count: 10, forward: false, result: 0 }
        ]
    }

    function test_member_offset(data) {
        compare(Logic.memberOffset(data.offset, data.count, 286, data.forward), data.result)
    }

    function test_chat_lines() {
        var talk = Logic.talkLine({ content: "a\r\nb\nc", userNick: "Li", sex: "0", userId: "u1", userPic: "p" })
        compare(talk.content, "a  b c")
        compare(talk.icon, "qrc:/img/images/men.png")
        compare(talk.type, 0)
        var gift = Logic.giftLine({ userNick: "Wang", sex: "1", userId: "u2", giftName: "鲜花", count: 3 })
        compare(gift.content, "送了鲜花 * 3")
        compare(gift.type, 2)
        compare(gift.icon, "qrc:/img/images/women.png")
        var pack = Logic.redPackLine({ sendUserPic: "sp", userNick: "n", sendUserSex: "0",
                                       sendUserNick: "Zhao", sendUserId: "u3" })
        compare(pack.name, "Zhao")
        compare(pack.id, "u3")
        compare(pack.content, "送了红包 * 1")
        compare(Logic.enterLine({ content: "x&1&Zhou" }), null)
        compare(Logic.enterLine({ content: "x&2&Zhou" }).name, "欢迎 Zhou")
        compare(Logic.shutLine("Qian").type, 5)
        // A viewer's markup is shown, not obeyed.
        compare(Logic.talkLine({ content: "<img src='http://x/'>" }).content, "&lt;img src='http://x/'&gt;")
    }

    function test_stream_figures_data() {
        return [
            { tag: "nothing sent", bits: 0, dropped: 0, text: "码率 0 kbit/s　近10秒丢帧 0" },
            { tag: "below a megabit", bits: 849600, dropped: 3, text: "码率 850 kbit/s　近10秒丢帧 3" },
            { tag: "a megabit", bits: 1000000, dropped: 0, text: "码率 1.00 Mbit/s　近10秒丢帧 0" },
            { tag: "screen at full size", bits: 1660000, dropped: 25, text: "码率 1.66 Mbit/s　近10秒丢帧 25" }
        ]
    }

    function test_stream_figures(data) {
        compare(Logic.streamFigures(data.bits, data.dropped), data.text)
    }

    function test_health_levels_data() {
        return [
            { tag: "green", level: 0, label: "连接正常", colour: "#01a938" },
            { tag: "amber", level: 1, label: "网络不稳", colour: "#EFC50F" },
            { tag: "red", level: 2, label: "连接中断", colour: "#DA5759" }
        ]
    }

    function test_health_levels(data) {
        compare(Logic.healthLabel(data.level), data.label)
        compare(Logic.healthColor(data.level), data.colour)
    }

    function test_meter_fraction_data() {
        return [
            { tag: "digital silence", dbfs: -100, fraction: 0 },
            { tag: "floor", dbfs: -60, fraction: 0 },
            { tag: "quiet room", dbfs: -45, fraction: 0.25 },
            { tag: "speech", dbfs: -20, fraction: 2 / 3 },
            { tag: "full scale", dbfs: 0, fraction: 1 },
            { tag: "above full scale", dbfs: 3, fraction: 1 },
            { tag: "not a number", dbfs: NaN, fraction: 0 }
        ]
    }

    function test_meter_fraction(data) {
        fuzzyCompare(Logic.meterFraction(data.dbfs), data.fraction, 1e-9)
    }

    function test_meter_smoothing_data() {
        return [
            { tag: "louder jumps at once", shown: -50, measured: -10, elapsed: 50, next: -10 },
            { tag: "equal stays", shown: -30, measured: -30, elapsed: 50, next: -30 },
            { tag: "quieter sinks 20 dB a second", shown: -10, measured: -60, elapsed: 50, next: -11 },
            { tag: "a long pause sinks further", shown: -10, measured: -60, elapsed: 1000, next: -30 },
            { tag: "never below the measurement", shown: -10, measured: -20, elapsed: 5000, next: -20 },
            { tag: "no time passed holds", shown: -10, measured: -60, elapsed: 0, next: -10 },
            { tag: "clock going back holds", shown: -10, measured: -60, elapsed: -50, next: -10 }
        ]
    }

    function test_meter_smoothing(data) {
        fuzzyCompare(Logic.smoothLevel(data.shown, data.measured, data.elapsed), data.next, 1e-9)
    }

    function test_meter_color_data() {
        return [
            { tag: "speech", dbfs: -20, color: "#2DBE60" },
            { tag: "loud", dbfs: -12, color: "#F5A623" },
            { tag: "clipping", dbfs: -3, color: "#E8453C" }
        ]
    }

    function test_meter_color(data) {
        compare(Logic.meterColor(data.dbfs), data.color)
    }

    function test_uplink_text_data() {
        return [
            { tag: "not tested", state: 0, result: 0, m: 0, n: 0, text: "尚未检测", good: false },
            { tag: "testing", state: 1, result: 0, m: 0, n: 0, text: "正在检测，请稍候…", good: false },
            { tag: "fast enough", state: 2, result: 0, m: 2400, n: 1100, text: "测得 2400 kbps / 需要 1100 kbps", good: true },
            { tag: "too slow", state: 2, result: 0, m: 700, n: 1100, text: "测得 700 kbps / 需要 1100 kbps", good: false },
            { tag: "unreachable", state: 2, result: 1403, m: 0, n: 0, text: "连接失败（错误码 1403）", good: false }
        ]
    }

    function test_uplink_text(data) {
        compare(Logic.uplinkText(data.state, data.result, data.m, data.n), data.text)
        compare(Logic.uplinkGood(data.state, data.result, data.m, data.n), data.good)
    }
}
