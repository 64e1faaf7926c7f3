#pragma once

#include <gtest/gtest.h>

#include "ImcoreTestSupport.h"

namespace imcoretest {

/// Logs the process-wide manager in as a fresh account before each test and shuts it down
/// afterwards, the way the client uses it.
class ManagerFixture : public ::testing::Test {
protected:
    static std::string password() { return "manager-password"; }

    void SetUp() override {
        m_identifier = newAccount(password());
        imcore::IMManager& manager = imcore::IMManager::get();
        manager.set_env(0);
        manager.set_mode(1);
        manager.setConfig(config());
        ASSERT_EQ(manager.Init(), 0);
        manager.SetMessageCallBack(&m_inbox);
        imcore::IMUser user;
        user.identifier = m_identifier;
        Answer login;
        manager.Login(1400000000, user, password(), &login);
        ASSERT_EQ(login.wait(), 0) << login.desc();
    }

    void TearDown() override { imcore::IMManager::get().Uninit(); }

    virtual imcore::IMConfig config() { return serverConfig(); }

    std::string m_identifier;
    Inbox m_inbox;
};

}  // namespace imcoretest
