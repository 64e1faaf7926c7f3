import QtQuick 2.5
import QtTest 1.1

TestCase {
    id: test
    name: "LoginScreen"
    width: 1000
    height: 700
    when: windowShown
    // A test case is hidden by default; the screens under test need a shown window for input.
    visible: true

    ControllerDouble { id: controller }

    QtObject {
        id: messages
        property string text: ""
        property int opened: 0
        function open() { opened++ }
    }

    function makeLogin(remembered) {
        controller.reset()
        controller.config = remembered
        messages.text = ""
        messages.opened = 0
        var login = createTemporaryObject(Qt.createComponent("qrc:/Login.qml"), test,
                                          { opt: controller, message_box: messages })
        verify(login)
        return login
    }

    function test_remembered_account_fills_the_form_data() {
        return [
            { tag: "remembered", config: "13900000001", ticked: true },
            { tag: "nothing remembered", config: "", ticked: false }
        ]
    }

    function test_remembered_account_fills_the_form(data) {
        var login = makeLogin(data.config)
        compare(login.account, data.config)
        compare(login.remember, data.ticked)
    }

    function test_login_results_data() {
        return [
            { tag: "both empty", result: -1, message: "请输入账号密码再登陆" },
            { tag: "account empty", result: -2, message: "请输入账号再登陆" },
            { tag: "password empty", result: -3, message: "请输入密码再登陆" },
            { tag: "wrong password", result: -4, message: "密码不正确，请重新登录" },
            { tag: "refused", result: -9, message: "您输入的账号或密码错误，请确认后再输入" }
        ]
    }

    function test_login_results(data) {
        var login = makeLogin("13900000001")
        login.password = "secret-value"
        controller.loginResult = data.result
        login.login()
        compare(messages.text, data.message)
        compare(messages.opened, 1)
        verify(login.visible)
        // The form keeps what was typed.
        compare(login.account, "13900000001")
        compare(login.password, "secret-value")
        compare(controller.callsOf("direct_login")[0], "direct_login(13900000001,true,false)")
    }

    function test_success_hides_the_screen() {
        var login = makeLogin("")
        controller.loginResult = 0
        login.login()
        compare(login.visible, false)
        compare(messages.opened, 0)
    }

    function test_enter_in_password_logs_in_unless_notice_shows_data() {
        return [
            { tag: "notice hidden", notice: false, logins: 1 },
            { tag: "notice open", notice: true, logins: 0 }
        ]
    }

    function test_enter_in_password_logs_in_unless_notice_shows(data) {
        var login = makeLogin("13900000001")
        controller.loginResult = -4
        login.offline_hint_visible = data.notice
        var field = findChild(login, "password_field")
        field.forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(controller.callsOf("direct_login").length, data.logins)
    }

    function test_enter_in_account_moves_to_password() {
        var login = makeLogin("")
        var account = findChild(login, "account_field")
        var password = findChild(login, "password_field")
        account.forceActiveFocus()
        keyClick(Qt.Key_Return)
        verify(password.activeFocus)
        compare(controller.callsOf("direct_login").length, 0)
    }

    function test_logout_shows_the_notice_and_its_confirm_restarts() {
        var login = makeLogin("")
        login.visible = false
        controller.logout()
        verify(login.visible)
        verify(login.offline_hint_visible)
        var ok = findChild(login, "offline_ok")
        mouseClick(ok)
        compare(controller.calls.slice(-2), ["restart()", "app_close()"])
    }

    function test_update_offer_data() {
        return [
            { tag: "with address", url: "http://127.0.0.1:1/pkg_2.zip", progress: "0%" },
            { tag: "without address", url: "", progress: "下载地址错误" }
        ]
    }

    function test_update_offer(data) {
        var login = makeLogin("")
        controller.update_hint(JSON.stringify({ versionCode: "1.2.2", updateContent: "新功能",
                                                uploadURL: data.url, forcedUpdate: "1",
                                                updateDate: "2026-01-01" }))
        verify(login.update_visible)
        compare(login.update_dialog.update_content, "新功能")
        compare(login.update_dialog.download_url, data.url)
        compare(login.update_dialog.progess_hint, data.progress)
    }

    function test_update_without_address_cannot_start() {
        var login = makeLogin("")
        controller.update_hint(JSON.stringify({ versionCode: "1.2.2", updateContent: "x", uploadURL: "" }))
        login.update_dialog.confirm()
        compare(login.update_dialog.downloading, false)
    }

    function test_progress_text() {
        var login = makeLogin("")
        controller.update_hint(JSON.stringify({ versionCode: "1.2.2", updateContent: "x", uploadURL: "" }))
        update_opt.download_progess(512, 1024)
        compare(login.update_dialog.progess_hint, "50%")
        compare(login.update_dialog.progress_maximum, 1024)
        compare(login.update_dialog.progress_value, 512)
    }

    function test_failure_text_data() {
        return [
            { tag: "refused archive", codes: [-1], hint: "更新失败：安装包未通过校验或无法保存，请关闭程序后重试" },
            { tag: "network error, then the finish", codes: [3, -1], hint: "更新失败（网络错误 3），请关闭程序后重试" }
        ]
    }

    function test_failure_text(data) {
        var login = makeLogin("")
        controller.update_hint(JSON.stringify({ versionCode: "1.2.2", updateContent: "x",
                                                uploadURL: "http://127.0.0.1:1/pkg.zip" }))
        var failure = findChild(login, "update_failure")
        verify(!failure.visible)
        login.update_dialog.downloading = true
        for (var i = 0; i < data.codes.length; ++i)
            update_opt.download_fail(data.codes[i])
        verify(failure.visible)
        compare(failure.text, data.hint)
        verify(login.update_visible)
    }
}
