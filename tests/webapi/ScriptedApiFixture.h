#pragma once

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <memory>

#include "ScriptedServer.h"
#include "session/CUserInfo.h"
#include "webapi/CWebApi.h"

/// A web API client with its own session store and http.log in a temporary folder, pointed at a
/// scripted server that answers whatever the test sets: for replies the stand-in never gives.
/// `Base` is the test class to derive from (a parameterised one, say).
template <typename Base = ::testing::Test>
class ScriptedApiFixture : public Base {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_session =
            std::make_unique<CUserInfo>(ConfigFile((m_dir.path() + "/config.ini").toStdWString()));
        m_session->apiBaseUrl = m_server.baseUrl();
        m_api = std::make_unique<CWebApi>((m_dir.path() + "/http.log").toStdString());
        m_api->SetSession(m_session.get());
    }

    QTemporaryDir m_dir;
    ScriptedServer m_server;
    std::unique_ptr<CUserInfo> m_session;
    std::unique_ptr<CWebApi> m_api;
};
