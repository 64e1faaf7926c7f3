// The yardstick of the start-up benchmark: a Qt Quick Controls 1 window of the client's size
// with one line of text, and nothing else.
import QtQuick 2.5
import QtQuick.Controls 1.4

ApplicationWindow {
    visible: true
    width: 1000
    height: 700
    title: "bare"
    Text {
        anchors.centerIn: parent
        text: "Vantrel"
        font.pixelSize: 24
    }
}
