#include "ControllerFixture.h"

#include <imcore/IMConfig.h>
#include <imcore/IMManager.h>
#include <QFile>
#include <QSignalSpy>

#include "app/Globals.h"
#include "controller/DirectOpt.h"
#include "platform/MessageBox.h"
#include "session/CUserInfo.h"
#include "webapi/CWebApi.h"

void ControllerFixture::SetUp() {
    ASSERT_TRUE(m_platform.running()) << m_platform.startError();
    ASSERT_TRUE(m_folder.isValid());
    m_previousFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_folder.path()));
    platform::setMessageBoxRecorder(
        [this](const QString&, const QString& text) { m_messageBoxes << text; });
    // No IM server unless a test brings one: a closed port fails the IM login at once.
    imcore::IMConfig config;
    config.port = 1;
    config.media_url = m_platform.baseUrl();
    imcore::IMManager::get().setConfig(config);
    writeConfig();
    // No room servers either: the audio/video room stays inside this process, nothing is sent.
    QFile library(m_folder.path() + "/avengine.ini");
    ASSERT_TRUE(library.open(QIODevice::WriteOnly));
    library.write("[room]\ntransport = local\n[media]\npublish = off\n");
    library.close();
    rebuild();
}

void ControllerFixture::TearDown() {
    g_directOpt = nullptr;
    g_webApi = nullptr;
    g_userInfo = nullptr;
    m_controller.reset();
    m_webApi.reset();
    imcore::IMManager::get().Uninit();
    m_session.reset();
    platform::setMessageBoxRecorder({});
    QDir::setCurrent(m_previousFolder);
}

void ControllerFixture::writeConfig(const QString& extraLines) {
    QFile file(m_folder.path() + "/config.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        ("[default]\r\nurl=" + QString::fromStdString(m_platform.baseUrl()) + "\r\n" + extraLines)
            .toUtf8());
}

QString ControllerFixture::configText() const {
    QFile file(m_folder.path() + "/config.ini");
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

void ControllerFixture::rebuild() {
    g_directOpt = nullptr;
    m_controller.reset();
    m_webApi.reset();
    // The IM library still holds the old session's callbacks until it has answered them; end
    // its session first, as the process end does in the product.
    imcore::IMManager::get().Uninit();
    m_session.reset();
    m_session = std::make_unique<CUserInfo>();
    g_userInfo = m_session.get();
    m_webApi = std::make_unique<CWebApi>((m_folder.path() + "/http.log").toStdString());
    m_webApi->SetSession(m_session.get());
    g_webApi = m_webApi.get();
    m_controller = std::make_unique<DirectOpt>();
    g_directOpt = m_controller.get();
}

void ControllerFixture::logInTeacher() {
    QSignalSpy rooms(m_controller.get(), &DirectOpt::roomsData);
    ASSERT_EQ(m_controller->direct_login("13900000001", "demo1234", true, false), 0);
    ASSERT_EQ(rooms.count(), 1);
}
