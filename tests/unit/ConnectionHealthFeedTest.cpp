#include <gtest/gtest.h>

#include <QString>

#include "controller/ConnectionHealth.h"
#include "controller/ConnectionHealthFeed.h"
#include "controller/DirectOpt.h"
#include "session/CUserInfo.h"

namespace {

/// The feed between a session store and a controller of their own (no library loaded, so no
/// figures are read) and a model on a still clock; the reports are emitted as the libraries'
/// bridges emit them.
class ConnectionHealthFeedTest : public ::testing::Test {
protected:
    CUserInfo session;
    DirectOpt controller;
    ConnectionHealth health{[] { return qint64(0); }};
    ConnectionHealthFeed feed{session, controller, health};
};

TEST_F(ConnectionHealthFeedTest, TheChatFollowsTheImLoginAndConnection) {
    EXPECT_EQ(health.chatText(), QStringLiteral("聊天：正在连接…"));
    emit session.loginCallBack.login_back(0, QStringLiteral("success"));
    EXPECT_EQ(health.chatLevel(), ConnectionHealth::Green);

    session.connectionCallBack.OnConnectionLost(6005, "connection reset");
    EXPECT_EQ(health.chatText(), QStringLiteral("聊天：连接中断，正在重新连接…"));
    session.connectionCallBack.OnConnectionBack();
    EXPECT_EQ(health.chatLevel(), ConnectionHealth::Green);
}

TEST_F(ConnectionHealthFeedTest, AFailedImLoginLeavesTheChatUnconnected) {
    emit session.loginCallBack.login_back(6005, QStringLiteral("fail"));
    EXPECT_EQ(health.chatText(), QStringLiteral("聊天：正在连接…"));
}

TEST_F(ConnectionHealthFeedTest, TheStreamFollowsTheRoomFromItsEntry) {
    emit controller.direct_isok();
    EXPECT_EQ(health.streamText(), QStringLiteral("推流：正在连接…"));
    emit session.stream_restored_back();
    EXPECT_EQ(health.streamLevel(), ConnectionHealth::Green);
    emit session.stream_lost_back(1405);
    EXPECT_EQ(health.streamText(), QStringLiteral("推流：连接中断，正在重新连接…"));
    emit session.stream_restored_back();
    EXPECT_EQ(health.streamText(), QStringLiteral("推流：连接正常"));
}

}  // namespace
