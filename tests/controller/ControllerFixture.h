#pragma once

#include <gtest/gtest.h>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "PlatformProcess.h"

class CUserInfo;
class CWebApi;
class DirectOpt;

/// A controller wired like start-up does it, in its own working folder, talking to a platform
/// stand-in of its own. Message boxes are recorded instead of shown; IM points at a closed port
/// unless a test configures a server.
class ControllerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// config.ini's text for this folder; the platform's URL is always set.
    void writeConfig(const QString& extraLines = QString());
    QString configText() const;
    /// Rebuilds the session store, web API client and controller from the folder's config.ini.
    void rebuild();
    /// Logs in the demo teacher and waits for the room list.
    void logInTeacher();

    vantrel::testsupport::PlatformProcess m_platform;
    QTemporaryDir m_folder;
    QString m_previousFolder;
    std::unique_ptr<CUserInfo> m_session;
    std::unique_ptr<CWebApi> m_webApi;
    std::unique_ptr<DirectOpt> m_controller;
    QStringList m_messageBoxes;
};
