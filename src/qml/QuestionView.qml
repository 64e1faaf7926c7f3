import QtQuick 2.5
import "ViewLogic.js" as Logic

// The questions tab: the answered/remaining summary, the questions with their "忽略" and "已答"
// buttons, the scroll bar and the mute box. The model is shared with the floating window, so a
// question removed here disappears there too.
Item {
    id: question_view
    property var opt: direct_opt
    property var model: null
    property var live: null
    // Blanks between the answered figure and "剩余".
    property int summary_gap: 8
    property alias list: question_list
    property alias scroll_bar: question_bar
    property alias mute_box: mute_box
    property alias full_name: full_name
    property alias summary: summary_text

    function answer(index, status) {
        var askId = Logic.text(model.get(index).askId)
        if (opt.setUserQuessionStatus(askId, status))
            model.remove(index)
    }

    function nameClicked(nameItem, id, nick, pic) {
        full_name.hide()
        if (opt.isItself(id))
            return
        var p = nameItem.mapToItem(question_view, 0, 0)
        mute_box.openAt(Math.min(p.x, question_view.width - mute_box.width), p.y, id, nick, pic, "")
    }

    Rectangle {
        id: summary_row
        width: parent.width
        height: 25
        color: "#EAEAEA"
        Text {
            id: summary_text
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.RichText
            text: question_view.live
                  ? Logic.questionSummary(question_view.live.catch_num, question_view.live.question_num,
                                          question_view.live.residual_num,
                                          Logic.blanks(question_view.summary_gap))
                  : ""
            color: "#999999"
            font.family: "微软雅黑"
            font.pixelSize: 14
        }
    }

    ListView {
        id: question_list
        anchors.top: summary_row.bottom
        anchors.left: parent.left
        anchors.right: bar_column.left
        anchors.bottom: parent.bottom
        clip: true
        interactive: false
        model: question_view.model
        onContentHeightChanged: question_bar.totalSize = contentHeight
        // A name shown for a row that scrolls away would stand over another row.
        onContentYChanged: full_name.hide()
        delegate: Item {
            id: question_line
            width: question_list.width
            height: 70 + ask_text.height
            Rectangle {
                x: 10
                y: 10
                width: 36
                height: 36
                radius: 18
                border.width: 1
                border.color: "#EEECED"
                Text {
                    anchors.centerIn: parent
                    text: Logic.text(model.orderSum)
                    color: "grey"
                    font.family: "微软雅黑"
                    font.pixelSize: 13
                    font.bold: true
                }
            }
            Image {
                id: avatar
                x: 52
                y: 10
                width: 36
                height: 36
                source: Logic.text(model.avatar)
                asynchronous: true
            }
            Text {
                id: asker
                objectName: "asker"
                x: 96
                y: 10
                // Cut short before the time stamp; the whole name shows while the mouse rests on it.
                width: Logic.nameWidth(implicitWidth, ask_date.x - 8 - x)
                elide: Text.ElideRight
                textFormat: Text.StyledText
                text: '<font color="#4A93D4">' + Logic.escapeMarkup(model.acountName) + '</font>'
                font.family: "微软雅黑"
                font.pixelSize: 16
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: question_view.nameClicked(asker, Logic.text(model.accountId),
                                                         Logic.text(model.acountName),
                                                         Logic.text(model.avatar))
                    onEntered: if (asker.truncated)
                                   full_name.showFor(asker, Logic.escapeMarkup(model.acountName))
                    onExited: full_name.hide()
                }
            }
            Text {
                id: ask_date
                objectName: "ask_date"
                anchors.right: parent.right
                anchors.rightMargin: 10
                y: 12
                text: Logic.text(model.askDate)
                color: "#999999"
                font.family: "微软雅黑"
                font.pixelSize: 15
            }
            Text {
                id: ask_text
                objectName: "ask_text"
                x: 96
                y: 36
                width: parent.width - x - 10
                // A viewer's question is shown as typed: markup in it must not take effect.
                textFormat: Text.PlainText
                text: "问：" + Logic.text(model.content)
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                lineHeight: 1.5
                font.family: "微软雅黑"
                font.pixelSize: 15
            }
            Row {
                x: 96
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 6
                spacing: 15
                ColorButton {
                    objectName: "ignore_button"
                    width: 40
                    height: 25
                    radius: 3
                    color: "#4A93D4"
                    text: "忽略"
                    fontBold: false
                    onClicked: question_view.answer(index, "1")
                }
                ColorButton {
                    objectName: "answered_button"
                    width: 40
                    height: 25
                    radius: 3
                    color: "#FC6164"
                    text: "已答"
                    fontBold: false
                    onClicked: question_view.answer(index, "2")
                }
            }
        }
    }

    // Nor may it stay when the next poll or an answer puts another question in the row.
    Connections {
        target: question_view.model
        function onRowsRemoved() {
            full_name.hide()
        }
        function onDataChanged() {
            full_name.hide()
        }
    }

    MouseArea {
        anchors.fill: question_list
        acceptedButtons: Qt.NoButton
        onWheel: {
            var steps = -Math.round(wheel.angleDelta.y / 120)
            question_bar.currentPosition = Logic.wheelPosition(question_bar.currentPosition,
                                                               question_bar.pageSize,
                                                               question_bar.totalSize, steps)
        }
    }

    Rectangle {
        id: bar_column
        anchors.top: summary_row.bottom
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        width: 20
        color: "#f6f6f6"
        ScrollBar {
            id: question_bar
            pageSize: question_list.height
            totalSize: 0
            leftImage3: "qrc:/img/images/gdks.png"
            centerImage3: "qrc:/img/images/gdk.png"
            rightImage3: "qrc:/img/images/gdkx.png"
            onSignal_currentPositionChange: {
                var range = question_list.contentHeight - question_list.height
                var ratio = totalSize > pageSize ? position / (totalSize - pageSize) : 0
                question_list.contentY = question_list.originY + Math.max(0, range) * Math.min(1, ratio)
            }
        }
    }

    MuteBox {
        id: mute_box
        opt: question_view.opt
    }

    FullNameLabel {
        id: full_name
    }
}
