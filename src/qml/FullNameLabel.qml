import QtQuick 2.5
import "ViewLogic.js" as Logic

// The whole of a name that its row cut short, shown by the mouse while it rests on the name.
// Controls 1 has no tool tip, so each list view owns one of these above its rows, where the
// list's clipping cannot cut it; it wraps inside the view, as a name may be wider than the list.
Rectangle {
    id: label
    property alias text: label_text.text
    property int padding: 4

    visible: false
    z: 20
    width: label_text.width + 2 * padding
    height: label_text.height + 2 * padding
    color: Qt.rgba(0, 0, 0, 0.8)

    // Shows `name` (styled text, as the row shows it) next to `item`, inside the parent view.
    function showFor(item, name) {
        text = name
        var p = item.mapToItem(parent, 0, 0)
        var at = Logic.hoverLabelPosition(p.x, p.y, item.height, width, height, parent.width,
                                          parent.height)
        x = at.x
        y = at.y
        visible = true
    }

    function hide() {
        visible = false
    }

    Text {
        id: label_text
        x: label.padding
        y: label.padding
        width: Math.min(implicitWidth, label.parent ? label.parent.width - 2 * label.padding : 0)
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        textFormat: Text.StyledText
        color: "white"
        font.family: "微软雅黑"
        font.pixelSize: 14
    }
}
