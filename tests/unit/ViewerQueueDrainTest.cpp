// The talk timer's drain of the queue that the IM thread fills: what arrives while the screen
// takes in a drained message waits for the next drain instead of for the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "controller/DirectOpt.h"
#include "session/CUserInfo.h"
#include "session/CallbackQueues.h"

namespace {

std::unique_ptr<imcore::IMCustomElem> chat(const std::string& content) {
    return std::make_unique<imcore::IMCustomElem>(
        "{\"userId\":\"7001\",\"userNick\":\"n\",\"sex\":\"1\",\"userPic\":\"\",\"content\":\"" +
            content + "\"}",
        "chat");
}

/// Appends as the IM thread does, from another thread.
std::future<void> appendFromAnotherThread(const std::string& content) {
    return std::async(std::launch::async, [content] {
        std::lock_guard<std::mutex> guard(g_callbackQueues.lock);
        g_callbackQueues.imMessages.push_back(chat(content));
    });
}

TEST(ViewerQueueDrain, TheImThreadAppendsWhileTheScreenTakesInADrainedMessage) {
    CUserInfo session;
    g_userInfo = &session;
    DirectOpt controller;
    std::vector<std::string> shown;
    std::future<void> appended;
    bool appendedInTime = false;
    QObject::connect(&controller, &DirectOpt::user_talk_msg, [&](const QString& text) {
        shown.push_back(text.toStdString());
        if (shown.size() == 1) {
            appended = appendFromAnotherThread("second");
            appendedInTime =
                appended.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
        }
    });
    {
        std::lock_guard<std::mutex> guard(g_callbackQueues.lock);
        g_callbackQueues.imMessages.push_back(chat("first"));
    }

    controller.talk_im_timer();
    // Had the drain kept the lock, the append went in only once the drain ended.
    appended.wait();
    EXPECT_TRUE(appendedInTime) << "the queue's lock was held while the screen took a message in";
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("first"), std::string::npos);

    controller.talk_im_timer();
    ASSERT_EQ(shown.size(), 2u) << "the message appended during the drain was lost";
    EXPECT_NE(shown[1].find("second"), std::string::npos);
    {
        std::lock_guard<std::mutex> guard(g_callbackQueues.lock);
        EXPECT_TRUE(g_callbackQueues.imMessages.empty());
    }
    g_userInfo = nullptr;
}

}  // namespace
