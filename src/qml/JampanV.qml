import QtQuick 2.5

// A vertical bar piece drawn from images: top cap, middle tiled between the caps, bottom cap and
// a flag centred on the piece.
Rectangle {
    id: piece
    property string leftImage: ""
    property string centerImage: ""
    property string rightImage: ""
    property string flagImage: ""

    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    color: "transparent"

    Image {
        id: top_cap
        anchors.top: parent.top
        width: parent.width
        source: piece.leftImage
    }
    Image {
        anchors.top: top_cap.bottom
        anchors.bottom: bottom_cap.top
        width: parent.width
        fillMode: Image.TileVertically
        source: piece.centerImage
    }
    Image {
        id: bottom_cap
        anchors.bottom: parent.bottom
        width: parent.width
        source: piece.rightImage
    }
    Image {
        anchors.centerIn: parent
        source: piece.flagImage
    }
}
