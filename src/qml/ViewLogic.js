.pragma library
// Small view rules shared by the screens. Pure functions of their arguments, so the QML tests
// call them directly; the screens never hold business rules beyond these.

// --- texts -----------------------------------------------------------------------------------

function roleText(type) {
    if (type === 0)
        return "..."
    return type === 1 ? "直播讲师" : "讲师助理"
}

function welcomeText(name, type) {
    return name + "，欢迎您回来，您当前的身份：" + roleText(type)
}

// The message for a login result; "" for success.
function loginMessage(result) {
    switch (result) {
    case 0: return ""
    case -1: return "请输入账号密码再登陆"
    case -2: return "请输入账号再登陆"
    case -3: return "请输入密码再登陆"
    case -4: return "密码不正确，请重新登录"
    case -10: return "无法连接服务器，请检查网络后重试"
    default: return "您输入的账号或密码错误，请确认后再输入"
    }
}

// The room selection's header: how many rooms, or that the list could not be read.
function roomsHeader(failed, count) {
    if (failed)
        return '<font color="#DA5759">获取直播间失败，请点击刷新重试</font>'
    return '您拥有' + count + '个直播间登录权限，<font color="#DA5759">请选择您需要进入的直播间</font>'
}

// Parses a JSON text the controller handed over; null when it is empty or not JSON, so a failed
// request never throws inside a signal handler.
function parseJson(text) {
    if (text === undefined || text === null || String(text).trim() === "")
        return null
    try {
        return JSON.parse(text)
    } catch (e) {
        return null
    }
}

function isObject(value) {
    return value !== null && typeof value === "object" && !Array.isArray(value)
}

// --- appointment times -----------------------------------------------------------------------

// A broadcast can be booked for later today until 23:55.
function appointmentAllowed(hour, minute) {
    return hour * 60 + minute < 23 * 60 + 55
}

function minuteTexts(firstMinute) {
    var list = []
    for (var m = firstMinute; m <= 55; m += 5)
        list.push(m + "分")
    return list
}

// The first bookable hour and minute at hour:minute and the two lists offered from there.
function timeLists(hour, minute) {
    var firstHour = hour
    var firstMinute
    if (minute >= 55) {
        firstHour = hour < 23 ? hour + 1 : hour
        firstMinute = 0
    } else {
        firstMinute = (Math.floor(minute / 5) + 1) * 5
    }
    var hours = []
    for (var h = firstHour; h <= 23; ++h)
        hours.push(h + "点")
    return { firstHour: firstHour, firstMinute: firstMinute, hours: hours,
             minutes: minuteTexts(firstMinute) }
}

// The minutes offered once the hour at `hourIndex` of the hour list is chosen.
function minutesForHour(hourIndex, firstMinute) {
    return minuteTexts(hourIndex === 0 ? firstMinute : 0)
}

function pad2(value) {
    var text = String(value)
    return text.length < 2 ? "0" + text : text
}

// "yyyy-MM-dd hh:mm:00" from a date and the chosen entries ("9点", "5分").
function appointmentDateTime(date, hourText, minuteText) {
    var day = date.getFullYear() + "-" + pad2(date.getMonth() + 1) + "-" + pad2(date.getDate())
    var hourPart = String(hourText).slice(0, -1)
    var minutePart = String(minuteText).slice(0, -1)
    return day + " " + pad2(hourPart) + ":" + pad2(minutePart) + ":00"
}

// --- scroll bar ------------------------------------------------------------------------------

// The position a write is corrected to: never before the start, never showing past the end.
function clampPosition(position, pageSize, totalSize) {
    if (pageSize > totalSize || position < 0)
        return 0
    if (position + pageSize > totalSize)
        return totalSize - pageSize
    return position
}

// The thumb never grows taller than its bar, even when the page exceeds the content.
function thumbHeight(pageSize, totalSize, barHeight) {
    if (totalSize <= 0)
        return barHeight
    return Math.min(barHeight, Math.floor(pageSize / totalSize * barHeight))
}

function thumbTop(position, pageSize, totalSize, barHeight) {
    if (position + pageSize === totalSize)
        return barHeight - thumbHeight(pageSize, totalSize, barHeight)
    if (totalSize <= 0)
        return 0
    return Math.floor(position / totalSize * barHeight)
}

// The position a wheel turn asks for: 100 px a step, stopping at the start; the last stretch of
// less than a step goes straight to the end.
function wheelPosition(position, pageSize, totalSize, stepsDown) {
    var end = Math.max(0, totalSize - pageSize)
    if (stepsDown < 0)
        return Math.max(0, position + 100 * stepsDown)
    if (stepsDown === 0)
        return position
    if (end - position < 100 * stepsDown)
        return end
    return position + 100 * stepsDown
}

// What the chat list does when its scroll bar reports `position`: follow new lines (the end is
// shown) or stay at the content offset given.
function followState(position, pageSize, totalSize, contentHeight, listHeight) {
    var range = totalSize - pageSize
    if (range <= 0)
        return { follow: true, contentOffset: Math.max(0, contentHeight - listHeight) }
    var ratio = position / range
    if (ratio >= 1)
        return { follow: true, contentOffset: Math.max(0, contentHeight - listHeight) }
    return { follow: false, contentOffset: ratio * Math.max(0, contentHeight - listHeight) }
}

// --- chat input ------------------------------------------------------------------------------

var inputLimit = 50

// The text and cursor after an edit: cut to the limit, the cursor kept unless it stood past it.
function limitInput(text, cursor) {
    if (text.length <= inputLimit)
        return { text: text, cursor: cursor }
    return { text: text.substring(0, inputLimit), cursor: Math.min(cursor, inputLimit) }
}

function isReturnKey(key) {
    return key === Qt.Key_Return || key === Qt.Key_Enter
}

// Enter alone sends; with Ctrl it breaks the line.
function sendsOnKey(key, modifiers) {
    return isReturnKey(key) && !(modifiers & Qt.ControlModifier)
}

function breaksLineOnKey(key, modifiers) {
    return isReturnKey(key) && (modifiers & Qt.ControlModifier) !== 0
}

// --- chat lines ------------------------------------------------------------------------------

// The chat keeps the newest lines only (chat, gifts, red packets, arrivals and notices alike):
// once it holds chatLineLimit + chatLineDrop lines, the oldest chatLineDrop go at once, so a
// busy room of hours costs the same memory as its last few minutes, and the list is trimmed
// once every hundred lines rather than for each.
var chatLineLimit = 500
var chatLineDrop = 100

// How many of the oldest lines to drop from a chat that holds `count` lines.
function chatLinesToDrop(count) {
    return count >= chatLineLimit + chatLineDrop ? count - chatLineLimit : 0
}

// The question list shows the page of open questions that the client polls (100 rows); a
// platform that answers more rows than were asked for does not make it longer.
var questionLimit = 100

function sexIcon(sex) {
    return sex === "0" ? "qrc:/img/images/men.png" : "qrc:/img/images/women.png"
}

function text(value) {
    return value === undefined || value === null ? "" : String(value)
}

// Viewers' texts are shown inside styled text; escaping keeps their markup (and any remote image
// it could name) from taking effect.
function escapeMarkup(value) {
    return text(value).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
}

function talkLine(x) {
    return { userPic: text(x.userPic), userNick: text(x.userNick), icon: sexIcon(x.sex),
             name: escapeMarkup(x.userNick), type: 0, time: "",
             content: escapeMarkup(text(x.content).replace(/[\r\n]/g, " ")), sex: text(x.sex),
             id: text(x.userId) }
}

function giftLine(x) {
    return { userPic: text(x.userPic), userNick: text(x.userNick), icon: sexIcon(x.sex),
             name: escapeMarkup(x.userNick), type: 2, time: "",
             content: "送了" + escapeMarkup(x.giftName) + " * " + escapeMarkup(x.count),
             sex: text(x.sex),
             id: text(x.userId) }
}

function redPackLine(x) {
    return { userPic: text(x.sendUserPic), userNick: text(x.userNick),
             icon: sexIcon(x.sendUserSex), name: escapeMarkup(x.sendUserNick), type: 2, time: "",
             content: "送了红包 * 1", sex: text(x.sendUserSex), id: text(x.sendUserId) }
}

// null unless the arrival is one the chat shows (second piece of "content" is "2").
function enterLine(x) {
    var pieces = text(x.content).split("&")
    if (pieces.length < 2 || pieces[1] !== "2")
        return null
    return { userPic: text(x.userPic), userNick: text(x.userNick), icon: sexIcon(x.sex),
             name: "欢迎 " + escapeMarkup(pieces.length > 2 ? pieces[2] : ""), type: 4, time: "",
             content: '<font color="#FF7200"><strong>  进入房间</strong></font>',
             sex: text(x.sex), id: text(x.userId) }
}

function shutLine(nick) {
    return { userPic: "", userNick: "", icon: "", name: '<font color="#EFC50F">直播消息</font>',
             type: 5, time: "", content: '<font color="#9D00A3">' + escapeMarkup(nick) + '被管理员禁言</font>',
             sex: "", id: "" }
}

// Names of notices and of the teacher's own lines open no mute box.
function canOpenMuteBox(type, isItself) {
    return type !== 5 && !isItself
}

// --- contributors ----------------------------------------------------------------------------

var memberLimit = 10
var memberMaxOffset = 3
var memberStep = 44

// The strip's offset after an arrow: unchanged while every avatar fits.
function memberOffset(offset, count, viewWidth, forward) {
    if (count * memberStep <= viewWidth)
        return offset
    if (forward)
        return offset < memberMaxOffset ? offset + 1 : offset
    return offset > 0 ? offset - 1 : offset
}

// --- live screen -----------------------------------------------------------------------------

function switchLabel(videoType) {
    return videoType === 0 ? "切换屏幕共享" : "切换摄像头"
}

// The confirmation of a start or an end. A start while the chat server is not connected says
// what the viewers will miss, and that waiting is the other choice.
function startQuestion(live, chatConnected) {
    if (live)
        return "您是否确认结束并关闭当前直播？"
    if (chatConnected === false)
        return "聊天服务器尚未连接，\n开始后观众的消息将无法显示。\n点“取消”等待连接，\n点“确定”仍然开始直播。"
    return "您是否确认开始直播？"
}

// --- the summary at the end of a broadcast ----------------------------------------------------

function twoDigits(n) {
    return n < 10 ? "0" + n : String(n)
}

// "1小时05分12秒", "5分03秒", "12秒" for a duration in milliseconds (negative counts as none).
function durationText(ms) {
    var seconds = Math.max(0, Math.floor(ms / 1000))
    var hours = Math.floor(seconds / 3600)
    var minutes = Math.floor(seconds % 3600 / 60)
    var rest = seconds % 60
    if (hours > 0)
        return hours + "小时" + twoDigits(minutes) + "分" + twoDigits(rest) + "秒"
    if (minutes > 0)
        return minutes + "分" + twoDigits(rest) + "秒"
    return rest + "秒"
}

// The rows of the summary panel, {label, value}, from a tally: startedAt and endedAt (ms since
// 1970, 0 when the broadcast never started), peakAudience, finalAudience, chatLines, gifts,
// coins, questionsAnswered, questionsIgnored, recording (a text, "" when not known).
function summaryRows(tally) {
    var rows = [
        { label: "直播时长", value: tally.startedAt > 0 ? durationText(tally.endedAt - tally.startedAt) : "未开始" },
        { label: "最高在线", value: tally.peakAudience + " 人" },
        { label: "结束时在线", value: tally.finalAudience + " 人" },
        { label: "聊天消息", value: tally.chatLines + " 条" },
        { label: "收到礼物", value: tally.gifts + " 次，共 " + tally.coins + " K币" },
        { label: "已答问题", value: tally.questionsAnswered + " 个" },
        { label: "忽略问题", value: tally.questionsIgnored + " 个" }
    ]
    if (tally.recording !== "")
        rows.push({ label: "直播录像", value: tally.recording })
    if (tally.localRecording)
        rows.push({ label: "本机录像", value: tally.localRecording })
    return rows
}

function questionSummary(answered, total, remaining, gap) {
    return '已答：<font color="#FB742E">' + answered + '</font>/' + total + gap + '剩余：' + remaining
}

function blanks(count) {
    // Rich text collapses ordinary blanks, so the gap is made of non-breaking ones.
    var gap = ""
    for (var i = 0; i < count; ++i)
        gap += "&nbsp;"
    return gap
}

// --- connection light ------------------------------------------------------------------------

// The light's colour and word for a level of connection_health (0 green, 1 amber, 2 red).
function healthColor(level) {
    return level === 2 ? "#DA5759" : (level === 1 ? "#EFC50F" : "#01a938")
}

function healthLabel(level) {
    return level === 2 ? "连接中断" : (level === 1 ? "网络不稳" : "连接正常")
}

// "850 kbit/s" below one megabit, "1.25 Mbit/s" from there.
function bitrateText(bitsPerSecond) {
    var bits = Number(bitsPerSecond) || 0
    if (bits < 1000000)
        return Math.round(bits / 1000) + " kbit/s"
    return (bits / 1000000).toFixed(2) + " Mbit/s"
}

function streamFigures(bitsPerSecond, droppedLast10s) {
    return "码率 " + bitrateText(bitsPerSecond) + "　近10秒丢帧 " + (Number(droppedLast10s) || 0)
}

// --- rows with a name ------------------------------------------------------------------------

// A name may take this share of the width that it and the text beside it have between them; the
// text keeps the rest, so a long name never squeezes it into a column of single characters.
var nameShare = 0.45

// The width a name is drawn in: its own, cut (with an ellipsis) to the room the row gives it.
function nameWidth(naturalWidth, room) {
    return Math.max(0, Math.min(naturalWidth, room))
}

// An arrival's greeting stays on the name's line; every other line's content wraps beside the
// name.
function staysOnOneLine(type) {
    return type === 4
}

// The room a chat line gives its name out of `textWidth`, the width shared by name and content.
// Content that wraps beside the name keeps its share; an arrival's greeting stays on one line,
// so the name gets whatever that line leaves.
function chatNameRoom(textWidth, type, contentNaturalWidth) {
    if (staysOnOneLine(type))
        return Math.max(0, textWidth - contentNaturalWidth)
    return Math.max(0, Math.floor(textWidth * nameShare))
}

// A question as the question rows show it: the fields they read, each as text. The next poll
// rewrites the row in place, so a field the new question leaves out must not keep the old one's.
function questionRow(x) {
    return { askId: text(x.askId), orderSum: text(x.orderSum), avatar: text(x.avatar),
             acountName: text(x.acountName), accountId: text(x.accountId),
             askDate: text(x.askDate), content: text(x.content) }
}

// Where a hover label for an item at `itemX`, `itemY` (`itemHeight` high) stands inside a view:
// under the item, or over it when there is no room below; never past the view's sides.
function hoverLabelPosition(itemX, itemY, itemHeight, labelWidth, labelHeight, viewWidth,
                            viewHeight) {
    var x = Math.max(0, Math.min(itemX, viewWidth - labelWidth))
    var below = itemY + itemHeight
    var y = below + labelHeight <= viewHeight ? below : Math.max(0, itemY - labelHeight)
    return { x: x, y: y }
}

// --- microphone meter ------------------------------------------------------------------------

// The quietest level the bar shows; anything below reads as an empty bar.
var meterFloorDbfs = -60
// How fast the bar falls back after a sound, in dB per millisecond (20 dB a second).
var meterReleaseDbPerMs = 0.02

// Where a level in dBFS stands on the bar: 0 at the floor and below, 1 at full scale, linear
// in dB between, so that speech at -20 dBFS fills two thirds.
function meterFraction(dbfs) {
    if (!(dbfs > meterFloorDbfs))
        return 0
    if (dbfs >= 0)
        return 1
    return (dbfs - meterFloorDbfs) / -meterFloorDbfs
}

// The level the bar shows next: a louder measurement at once (fast attack), a quieter one
// approached at the release rate over the time since the last step (slow release).
function smoothLevel(shownDbfs, measuredDbfs, elapsedMs) {
    if (measuredDbfs >= shownDbfs)
        return measuredDbfs
    return Math.max(measuredDbfs, shownDbfs - meterReleaseDbPerMs * Math.max(0, elapsedMs))
}

// Green for speech, amber when loud, red close to clipping.
function meterColor(dbfs) {
    if (dbfs >= -3)
        return "#E8453C"
    return dbfs >= -12 ? "#F5A623" : "#2DBE60"
}

// --- pre-flight check ------------------------------------------------------------------------

// The connection test's line: state 0 not tested, 1 testing, 2 done with `result`.
function uplinkText(state, result, measuredKbps, neededKbps) {
    if (state === 0)
        return "尚未检测"
    if (state === 1)
        return "正在检测，请稍候…"
    if (result !== 0)
        return "连接失败（错误码 " + result + "）"
    return "测得 " + measuredKbps + " kbps / 需要 " + neededKbps + " kbps"
}

// Whether the measured upload is enough, for the line's colour.
function uplinkGood(state, result, measuredKbps, neededKbps) {
    return state === 2 && result === 0 && measuredKbps >= neededKbps
}
