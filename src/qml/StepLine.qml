import QtQuick 2.5

// A line of what one step of the pre-flight check found.
Text {
    color: "#686767"
    font.family: "微软雅黑"
    font.pixelSize: 14
}
