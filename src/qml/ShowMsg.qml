import QtQuick 2.5
import QtQuick.Dialogs 1.1

// The one message box of the login screen; callers set `text` and call open().
MessageDialog {
    id: show_msg
    title: "消息提示"
    standardButtons: StandardButton.Ok
    // Under a widgets application the dialog reports acceptance twice; hiding is idempotent.
    onAccepted: if (visible) close()
}
