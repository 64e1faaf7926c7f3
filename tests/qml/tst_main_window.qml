import QtQuick 2.5
import QtTest 1.1

TestCase {
    id: test
    name: "MainWindow"
    when: windowShown

    function test_page_switching_resizes_and_recentres() {
        var win = createTemporaryObject(Qt.createComponent("qrc:/main.qml"), test)
        verify(win)
        var login = findChild(win.contentItem, "login")
        var select = findChild(win.contentItem, "direct_select")
        var live = findChild(win.contentItem, "direct")
        compare(win.width, 1000)
        compare(win.height, 700)

        login.visible = false
        verify(select.visible)
        compare(win.width, 862)
        compare(win.height, 360)

        select.visible = false
        verify(live.visible)
        compare(win.width, 1200)
        compare(win.height, 700)
        compare(live.width, 1185)
        compare(live.height, 685)
        if (win.talk_hint)
            win.talk_hint.hide()
        win.hide()
    }
}
