import QtQuick 2.5

// The head of one step of the pre-flight check.
Text {
    color: "#333333"
    font.family: "微软雅黑"
    font.pixelSize: 15
    font.bold: true
}
