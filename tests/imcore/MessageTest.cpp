/*
 * Checks that group messages built from text and custom elements reach another member intact and
 * in order. The parameterized test uses the fixture's logged-in manager as sender and a second
 * logged-in client as viewer. It creates a ChatRoom group through IMCreateGroup, has the viewer
 * join, sends one message built by build(), and compares what both inboxes receive using
 * expectSame(). Further tests cover sending to a group one has not joined, the order of twenty
 * messages in flight at once, and copying messages.
 */
#include <gtest/gtest.h>

#include "ImcoreTestSupport.h"
#include "ManagerFixture.h"

using namespace imcoretest;

namespace {

// One element of a test message: text when `desc` is null.
struct ElemRow {
    const char* text;
    const char* data;
    const char* desc;
    const char* ext;
    const char* sound;
};

struct MessageCase {
    const char* name;
    std::vector<ElemRow> elems;
};

// Rows become elements in row order: a null desc gives a text element from text, and any other row
// gives a custom element from data, desc, ext and sound.
imcore::IMMessage build(const std::vector<ElemRow>& elems) {
    imcore::IMMessage msg;
    for (const ElemRow& row : elems) {
        if (row.desc == nullptr) {
            msg.AddElem(imcore::IMTextElem(row.text));
        } else {
            msg.AddElem(imcore::IMCustomElem(row.data, row.desc, row.ext, row.sound));
        }
    }
    return msg;
}

void expectSame(const imcore::IMMessage& got, const std::vector<ElemRow>& want) {
    // ASSERT stops on a count mismatch before want is indexed past its end.
    ASSERT_EQ(got.GetElemCount(), static_cast<int>(want.size()));
    for (int i = 0; i < got.GetElemCount(); ++i) {
        const ElemRow& row = want[static_cast<size_t>(i)];
        imcore::IMElem* elem = got.GetElem(i);
        if (row.desc == nullptr) {
            ASSERT_EQ(elem->type(), 1) << "element " << i;
            EXPECT_EQ(static_cast<imcore::IMTextElem*>(elem)->content(), row.text);
        } else {
            ASSERT_EQ(elem->type(), 5) << "element " << i;
            // Copied the way the client keeps custom elements beyond the callback.
            const imcore::IMCustomElem custom(*static_cast<imcore::IMCustomElem*>(elem));
            EXPECT_EQ(custom.data(), row.data) << "element " << i;
            EXPECT_EQ(custom.desc(), row.desc) << "element " << i;
            EXPECT_EQ(custom.ext(), row.ext) << "element " << i;
            EXPECT_EQ(custom.sound(), row.sound) << "element " << i;
        }
    }
}

class MessageTest : public ManagerFixture, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(MessageTest, ArrivesAtAnotherMemberWithAllElementsInOrder) {
    std::string viewerId;
    auto viewer = loggedInClient(&viewerId);
    // The viewer is named as a member at creation and must still join before messages reach it.
    const char* members[] = {viewerId.c_str()};
    TableAnswer created;
    imcore::IMCreateGroup("ChatRoom", members, 1, "room", created.table());
    ASSERT_EQ(created.wait(), 0) << created.desc();
    const std::string groupId = created.result();

    Inbox viewerInbox;
    // The inbox is set before joining, so it is in place before the join can deliver anything.
    viewer->setMessageCallBack(&viewerInbox);
    Answer join;
    viewer->applyJoinGroup(groupId, "", &join);
    ASSERT_EQ(join.wait(), 0) << join.desc();

    const std::vector<ElemRow>& elems = GetParam().elems;
    Answer sent;
    // Sent through the manager's own client, so the sender must come back as m_identifier.
    imcore::IMManager::get().client()->sendGroupMessage(groupId, build(elems), &sent);
    ASSERT_EQ(sent.wait(), 0) << sent.desc();

    const std::vector<imcore::IMMessage> received = viewerInbox.waitFor(1);
    ASSERT_EQ(received.size(), 1u);
    expectSame(received[0], elems);
    EXPECT_EQ(received[0].groupId(), groupId);
    EXPECT_EQ(received[0].sender(), m_identifier);

    // The sender is a member too and sees its own message.
    const std::vector<imcore::IMMessage> echoed = m_inbox.waitFor(1);
    ASSERT_EQ(echoed.size(), 1u);
    expectSame(echoed[0], elems);
}

// Pretty-printed JSON with newlines and indentation, so the data must keep its whitespace exactly.
const char* const kChatData =
    "{\n   \"content\" : \"hello\",\n   \"sex\" : \"1\",\n   \"userId\" : \"42\",\n"
    "   \"userNick\" : \"viewer\",\n   \"userPic\" : \"http://127.0.0.1/p.png\"\n}";

// Rows cover text and custom in either order, several customs in one message, data holding markup,
// quotes, raw non-ASCII bytes, newline and tab, and empty data, ext and sound.
INSTANTIATE_TEST_SUITE_P(
    Elements, MessageTest,
    ::testing::Values(MessageCase{"textThenCustom",
                                  {{"plain text", nullptr, nullptr, nullptr, nullptr},
                                   {nullptr, kChatData, "chat", "ext-1", "ding.wav"}}},
                      MessageCase{"threeCustoms",
                                  {{nullptr, "{\"n\":1}", "room", "", ""},
                                   {nullptr, "{\"n\":2}", "newGift", "", ""},
                                   {nullptr, "{\"n\":3}", "sendRedpack", "", ""}}},
                      MessageCase{"customThenText",
                                  {{nullptr, "{}", "stream", "", ""},
                                   {"after", nullptr, nullptr, nullptr, nullptr}}},
                      MessageCase{
                          "markupAndUnicode",
                          {{nullptr, "<b>&amp;</b> ]]> \"q\" '\xE4\xBD\xA0\xE5\xA5\xBD'\n\ttab",
                            "shut", "<ext/>", "&"}}},
                      MessageCase{"emptyFields", {{nullptr, "", "out", "", ""}}}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return info.param.name; });

class MessageRulesTest : public ManagerFixture {};

TEST_F(MessageRulesTest, SendingToAGroupOneIsNotInIsRefused) {
    imcore::IMMessage msg;
    msg.AddElem(imcore::IMTextElem("hello"));
    Answer sent;
    // The fixture's account never joined this group, so the send is refused.
    imcore::IMManager::get().client()->sendGroupMessage("gnotjoined", msg, &sent);
    EXPECT_EQ(sent.wait(), imcore::kIMErrInvalidParam);
}

TEST_F(MessageRulesTest, MessagesArriveInSendingOrder) {
    std::string viewerId;
    auto viewer = loggedInClient(&viewerId);
    const char* members[] = {viewerId.c_str()};
    TableAnswer created;
    imcore::IMCreateGroup("ChatRoom", members, 1, "order", created.table());
    ASSERT_EQ(created.wait(), 0) << created.desc();
    Inbox viewerInbox;
    viewer->setMessageCallBack(&viewerInbox);
    Answer join;
    viewer->applyJoinGroup(created.result(), "", &join);
    ASSERT_EQ(join.wait(), 0) << join.desc();

    constexpr int kCount = 20;
    // Sized up front so the addresses handed to sendGroupMessage stay valid; growing the vector
    // would move the Answers.
    std::vector<Answer> sent(kCount);
    // All twenty sends are issued before any answer is awaited, so they are in flight together.
    // The viewer must still see them in sending order, checked by the index each one carries as
    // data.
    for (int i = 0; i < kCount; ++i) {
        imcore::IMMessage msg;
        msg.AddElem(imcore::IMCustomElem(std::to_string(i), "chat"));
        imcore::IMManager::get().client()->sendGroupMessage(created.result(), msg, &sent[i]);
    }
    for (Answer& answer : sent) {
        EXPECT_EQ(answer.wait(), 0) << answer.desc();
    }
    const std::vector<imcore::IMMessage> received = viewerInbox.waitFor(kCount);
    ASSERT_EQ(received.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        auto* custom = static_cast<imcore::IMCustomElem*>(received[i].GetElem(0));
        EXPECT_EQ(custom->data(), std::to_string(i));
    }
}

TEST(MessageValue, CopiesAreIndependent) {
    imcore::IMMessage original;
    original.AddElem(imcore::IMCustomElem("data", "desc"));
    // The copy must own its elements: changing its data leaves the original untouched.
    imcore::IMMessage copy = original;
    static_cast<imcore::IMCustomElem*>(copy.GetElem(0))->setData("changed");
    EXPECT_EQ(static_cast<imcore::IMCustomElem*>(original.GetElem(0))->data(), "data");
    // A one-element message has only index 0; indexes 1 and -1 must both return null.
    EXPECT_EQ(copy.GetElem(1), nullptr);
    EXPECT_EQ(copy.GetElem(-1), nullptr);
}

}  // namespace
