import QtQuick 2.5
import QtTest 1.1

TestCase {
    id: test
    name: "MainWindow"
    when: windowShown

    ControllerDouble { id: controller }

    function test_page_switching_resizes_and_recentres() {
        var win = createTemporaryObject(Qt.createComponent("qrc:/main.qml"), test)
        verify(win)
        // The program builds the room list and the live screen after the first frame.
        compare(findChild(win.contentItem, "direct"), null)
        win.screens_ready = true
        var login = findChild(win.contentItem, "login")
        var select = findChild(win.contentItem, "direct_select")
        var live = findChild(win.contentItem, "direct")
        compare(win.width, 1000)
        compare(win.height, 700)

        login.visible = false
        verify(select.visible)
        compare(win.width, 862)
        compare(win.height, 360)

        // Going live in a room replaces the room list with the live screen.
        select.opt = controller
        select.goLive("K线形态实战课")
        verify(!select.visible)
        verify(live.visible)
        compare(win.width, 1200)
        compare(win.height, 700)
        compare(live.width, 1185)
        compare(live.height, 685)
        // A forced log-out from the live screen brings the login screen back at its own size.
        live.opt = controller
        select.opt = controller
        login.opt = controller
        controller.logout()
        verify(login.visible)
        verify(!live.visible)
        verify(!select.visible)
        compare(win.width, 1000)
        compare(win.height, 700)
        if (win.talk_hint)
            win.talk_hint.hide()
        win.hide()
    }
}
