import QtQuick 2.5
import "ViewLogic.js" as Logic

// An image scroll bar. Callers bind `pageSize` and `totalSize`, write `currentPosition` to
// scroll, and follow `signal_currentPositionChange` to move their content.
Item {
    id: bar
    anchors.fill: parent

    property string leftImage1: ""
    property string centerImage1: ""
    property string rightImage1: ""
    property string leftImage3: ""
    property string centerImage3: ""
    property string rightImage3: ""
    property string flagImage3: ""
    property int pageSize: 30
    property int totalSize: 100
    property int currentPosition: 0
    property bool blockPressed: false
    property int offsetInBlock: 0
    property bool invalid: false
    property alias thumb: block

    signal signal_currentPositionChange(int position)

    onCurrentPositionChanged: {
        var position = Logic.clampPosition(currentPosition, pageSize, totalSize)
        if (position !== currentPosition) {
            // The corrected write re-enters here and is announced from there.
            currentPosition = position
            return
        }
        if (!invalid)
            signal_currentPositionChange(currentPosition)
    }

    JampanV {
        id: track
        leftImage: bar.leftImage1
        centerImage: bar.centerImage1
        rightImage: bar.rightImage1
    }

    MouseArea {
        id: track_area
        anchors.fill: parent
        onPressed: {
            if (mouse.y < block.y)
                bar.currentPosition = bar.currentPosition - bar.pageSize
            else if (mouse.y > block.y + block.height)
                bar.currentPosition = bar.currentPosition + bar.pageSize
        }
    }

    Item {
        id: block
        width: bar.width - 1
        height: Logic.thumbHeight(bar.pageSize, bar.totalSize, bar.height)
        y: Logic.thumbTop(bar.currentPosition, bar.pageSize, bar.totalSize, bar.height)

        JampanV {
            leftImage: bar.leftImage3
            centerImage: bar.centerImage3
            rightImage: bar.rightImage3
            flagImage: bar.flagImage3
        }

        MouseArea {
            anchors.fill: parent
            onPressed: {
                bar.offsetInBlock = mouse.y
                bar.blockPressed = true
            }
            onReleased: bar.blockPressed = false
            onPositionChanged: {
                if (!bar.blockPressed)
                    return
                var y = mapToItem(bar, mouse.x, mouse.y).y
                if (y >= bar.offsetInBlock)
                    bar.currentPosition = (y - bar.offsetInBlock) / bar.height * bar.totalSize
            }
        }
    }
}
