import QtQuick 2.5
import "ViewLogic.js" as Logic

// What the broadcast came to, counted from its start to its end: the audience's peak and last
// figure, the viewers' chat lines and gifts, the coins and the questions dealt with. The live
// screen starts and ends it; the summary panel reads it.
QtObject {
    id: tally

    property var opt: null
    // The live screen, whose polled figures (audience, coins, questions) are read at the end.
    property var live: null
    property bool counting: false
    property double startedAt: 0
    property double endedAt: 0
    property int peakAudience: 0
    property int chatLines: 0
    property int gifts: 0
    // Filled in when the recordings have stopped, which may be after the end.
    property string recording: typeof recording_files !== "undefined" && recording_files
                               ? recording_files.summary : ""
    // The teacher's own copy, known once its file is finished.
    property string localRecording: typeof local_recording !== "undefined" && local_recording
                                    ? local_recording.summary : ""

    function start() {
        startedAt = Date.now()
        endedAt = 0
        peakAudience = live ? live.person_num : 0
        chatLines = 0
        gifts = 0
        counting = true
    }

    function end() {
        if (counting)
            endedAt = Date.now()
        counting = false
    }

    // The figures as the summary's rows want them.
    function figures() {
        return {
            startedAt: startedAt,
            endedAt: endedAt > 0 ? endedAt : Date.now(),
            peakAudience: peakAudience,
            finalAudience: live ? live.person_num : 0,
            chatLines: chatLines,
            gifts: gifts,
            coins: live ? live.gift_num : 0,
            questionsAnswered: live ? live.catch_num : 0,
            questionsIgnored: live ? Math.max(0, live.question_num - live.catch_num - live.residual_num) : 0,
            recording: recording,
            localRecording: localRecording
        }
    }

    property Connections viewers: Connections {
        target: tally.opt
        ignoreUnknownSignals: true
        function onUser_talk_msg(msg) {
            if (tally.counting && Logic.isObject(Logic.parseJson(msg)))
                tally.chatLines += 1
        }
        function onUser_gift(gift) {
            if (tally.counting && Logic.isObject(Logic.parseJson(gift)))
                tally.gifts += 1
        }
    }

    property Connections audience: Connections {
        target: tally.live
        ignoreUnknownSignals: true
        function onPerson_numChanged() {
            if (tally.counting)
                tally.peakAudience = Math.max(tally.peakAudience, tally.live.person_num)
        }
    }
}
