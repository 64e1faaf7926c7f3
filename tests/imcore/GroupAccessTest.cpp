// Who may enter a group, who may post in it, and who the library says sent a message: checked
// against the real server, with a bare XMPP client playing the accounts our library never is.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "ImcoreTestSupport.h"
#include "ManagerFixture.h"
#include "RawXmppClient.h"

using namespace imcoretest;
using xmpptest::RawXmppClient;
using xmpptest::ReceivedStanza;

namespace {

// The group's room address: the bare group id at the server's MUC domain, with no occupant
// nickname.
std::string roomJid(const std::string& groupId) {
    return groupId + "@" + serverConfig().muc_domain;
}

// One custom element whose description is "chat"; tests read its text back through GetElem(0) cast
// to IMCustomElem.
imcore::IMMessage chatMessage(const std::string& data) {
    imcore::IMMessage msg;
    msg.AddElem(imcore::IMCustomElem(data, "chat"));
    return msg;
}

/// The features a group's disco#info answer lists, asked by `asker`.
std::string groupFeatures(RawXmppClient& asker, const std::string& groupId) {
    // Each call gets a fresh request id, so a late reply to an earlier query cannot be taken for
    // this one. The counter is shared by every call in the program.
    static int next = 1;
    const std::string id = "disco" + std::to_string(next++);
    const auto reply = asker.query("<iq type='get' id='" + id + "' to='" + roomJid(groupId) +
                                       "'><query xmlns='http://jabber.org/protocol/disco#info'/>"
                                       "</iq>",
                                   id);
    // No reply gives an empty string, so every hasFeature check on it fails and the assertion
    // message prints nothing.
    return reply ? reply->xml : std::string();
}

bool hasFeature(const std::string& features, const std::string& feature) {
    // Matches the quoted attribute value with its closing quote, so "muc_open" does not also match
    // a longer feature name that starts with it. This relies on the reply writing attributes in
    // double quotes.
    return features.find("var=\"" + feature + "\"") != std::string::npos;
}

std::optional<ReceivedStanza> enterRaw(RawXmppClient& client, const std::string& groupId,
                                       const std::string& nick) {
    // The occupant address. A success self-presence and a refusal error presence both come from
    // it, which is what the wait below matches.
    const std::string to = roomJid(groupId) + "/" + nick;
    // maxstanzas='0' asks the room for no history, so later stanzas are not mixed with replayed
    // backlog.
    client.send("<presence to='" + to +
                "'><x xmlns='http://jabber.org/protocol/muc'><history maxstanzas='0'/></x>"
                "</presence>");
    // Empty when no presence from the occupant address is received.
    return client.waitFor([&](const ReceivedStanza& stanza) {
        return stanza.name == "presence" && stanza.from == to;
    });
}

class GroupAccessTest : public ManagerFixture {
protected:
    /// A group of the manager's session with `members` named at creation.
    std::string createGroup(const std::vector<std::string>& members) {
        // The pointers borrow from `members`, which outlives the call.
        std::vector<const char*> names;
        for (const std::string& member : members) {
            names.push_back(member.c_str());
        }
        TableAnswer created;
        imcore::IMCreateGroup("ChatRoom", names.data(), static_cast<uint32_t>(names.size()),
                              "access", created.table());
        // EXPECT rather than ASSERT because this helper returns a value. A failed creation still
        // returns whatever result was recorded, and the test goes on with it.
        EXPECT_EQ(created.wait(), 0) << created.desc();
        return created.result();
    }

    void join(imcore::IMClient& client, const std::string& groupId) {
        Answer joined;
        client.applyJoinGroup(groupId, "", &joined);
        // A fatal assertion here only leaves this helper. The calling test keeps running, already
        // marked as failed.
        ASSERT_EQ(joined.wait(), 0) << joined.desc();
    }

    /// The platform's service account, logged in.
    std::unique_ptr<imcore::IMClient> serviceClient() {
        // Registered here rather than through newAccount because the service account needs the
        // fixed name that serverConfig() lists.
        xmppServer().registerAccount(kServiceAccount, "service-password");
        auto client = std::make_unique<imcore::IMClient>(serverConfig());
        imcore::IMUser user;
        user.identifier = kServiceAccount;
        Answer login;
        client->login(user, "service-password", &login);
        EXPECT_EQ(login.wait(), 0) << login.desc();
        return client;
    }
};

TEST_F(GroupAccessTest, AnAccountOutsideTheGroupCanNeitherFindNorEnterNorPostInIt) {
    std::string memberId;
    auto member = loggedInClient(&memberId);
    Inbox memberInbox;
    member->setMessageCallBack(&memberInbox);
    const std::string groupId = createGroup({memberId});
    join(*member, groupId);

    const std::string outsiderId = newAccount("outsider-password");
    RawXmppClient outsider(xmppServer().port(), outsiderId, "outsider-password");
    ASSERT_TRUE(outsider.connected());

    // disco#items on the MUC domain lists the rooms the service shows. A hidden group must not
    // appear, which is checked by searching the raw reply for its id.
    const auto listed =
        outsider.query("<iq type='get' id='items' to='" + serverConfig().muc_domain +
                           "'><query xmlns='http://jabber.org/protocol/"
                           "disco#items'/></iq>",
                       "items");
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->xml.find(groupId), std::string::npos) << "the group is listed";

    const auto entered = enterRaw(outsider, groupId, outsiderId);
    ASSERT_TRUE(entered.has_value());
    EXPECT_EQ(entered->type, "error");
    EXPECT_EQ(entered->errorCondition, "registration-required");

    outsider.send("<message type='groupchat' id='intruder' to='" + roomJid(groupId) +
                  "'><body>let me in</body></message>");
    // The bounce is found by the message id the outsider chose.
    const auto bounced = outsider.waitFor([](const ReceivedStanza& stanza) {
        return stanza.name == "message" && stanza.id == "intruder";
    });
    ASSERT_TRUE(bounced.has_value());
    EXPECT_EQ(bounced->type, "error");

    // Through the library the refusal is a server error that names the condition.
    auto foreign = loggedInClient();
    Answer refused;
    foreign->applyJoinGroup(groupId, "", &refused);
    EXPECT_EQ(refused.wait(), imcore::kIMErrServer);
    EXPECT_NE(refused.desc().find("registration-required"), std::string::npos) << refused.desc();

    // The member receives the owner's marker and nothing before it.
    Answer sent;
    imcore::IMManager::get().client()->sendGroupMessage(groupId, chatMessage("marker"), &sent);
    ASSERT_EQ(sent.wait(), 0) << sent.desc();
    // waitFor(1) returns everything that has arrived. Exactly one message, the marker, shows the
    // outsider's body was not delivered before it.
    const std::vector<imcore::IMMessage> received = memberInbox.waitFor(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(static_cast<imcore::IMCustomElem*>(received[0].GetElem(0))->data(), "marker");
}

TEST_F(GroupAccessTest, SenderIsTheAccountBehindTheOccupantNeverTheNicknameItChose) {
    std::string readerId;
    auto reader = loggedInClient(&readerId);
    Inbox readerInbox;
    reader->setMessageCallBack(&readerInbox);
    const std::string impostorId = newAccount("impostor-password");
    const std::string groupId = createGroup({readerId, impostorId});
    join(*reader, groupId);

    // A member that enters under the service account's name and posts.
    RawXmppClient impostor(xmppServer().port(), impostorId, "impostor-password");
    ASSERT_TRUE(impostor.connected());
    // The impostor's occupant address uses the service account's name as its nickname; it is
    // needed again to leave the room.
    const std::string impostorJid = roomJid(groupId) + "/" + kServiceAccount;
    const auto entered = enterRaw(impostor, groupId, kServiceAccount);
    ASSERT_TRUE(entered.has_value());
    ASSERT_NE(entered->type, "error") << entered->xml;
    // The payload is raw XML in the form the reader decodes into an IMCustomElem, as the data
    // check below confirms.
    impostor.send("<message type='groupchat' id='forged' to='" + roomJid(groupId) +
                  "'><custom xmlns='urn:vantrel:imcore:custom:0'><desc>chat</desc>"
                  "<data>forged</data></custom></message>");
    const std::vector<imcore::IMMessage> forged = readerInbox.waitFor(1);
    ASSERT_EQ(forged.size(), 1u);
    EXPECT_EQ(static_cast<imcore::IMCustomElem*>(forged[0].GetElem(0))->data(), "forged");
    // The sender is the real account behind the occupant, not the nickname, so the forged post
    // does not pass for the service account.
    EXPECT_EQ(forged[0].sender(), impostorId);
    EXPECT_FALSE(forged[0].fromService());

    // The impostor leaves; the service account itself takes the nickname and posts.
    impostor.send("<presence type='unavailable' to='" + impostorJid + "'/>");
    // Waiting for the unavailable self-presence frees the nickname before the service account
    // enters under it. Otherwise that entry could meet a nickname conflict.
    ASSERT_TRUE(impostor.waitFor([&](const ReceivedStanza& stanza) {
        return stanza.name == "presence" && stanza.from == impostorJid &&
               stanza.type == "unavailable";
    }));
    auto service = serviceClient();
    join(*service, groupId);
    Answer sent;
    service->sendGroupMessage(groupId, chatMessage("relayed"), &sent);
    ASSERT_EQ(sent.wait(), 0) << sent.desc();
    // The inbox keeps every message, so the relayed one is second, after the forged one.
    const std::vector<imcore::IMMessage> received = readerInbox.waitFor(2);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(static_cast<imcore::IMCustomElem*>(received[1].GetElem(0))->data(), "relayed");
    EXPECT_EQ(received[1].sender(), kServiceAccount);
    EXPECT_TRUE(received[1].fromService());
}

TEST_F(GroupAccessTest, AGroupLeftOpenByAnOlderVersionIsClosedWhenItsOwnerJoinsIt) {
    // The owner's account opens a group the way earlier versions did: public, open, real
    // addresses for moderators only; an outsider walks in.
    const std::string ownerId = newAccount("owner-password");
    // A room id built from a prefix and the owner's fresh account name. It is unique in this run,
    // and the room is made over raw XMPP, not through the library.
    const std::string groupId = "gold" + ownerId;
    const std::string outsiderId = newAccount("outsider-password");
    RawXmppClient outsider(xmppServer().port(), outsiderId, "outsider-password");
    ASSERT_TRUE(outsider.connected());
    {
        // The old owner's raw client lives only in this block, so it is gone before the outsider
        // and the library owner enter.
        RawXmppClient oldOwner(xmppServer().port(), ownerId, "owner-password");
        ASSERT_TRUE(oldOwner.connected());
        ASSERT_TRUE(enterRaw(oldOwner, groupId, ownerId).has_value());
        // The entry must have created the room, so the settings below are its first.
        ASSERT_TRUE(oldOwner.createdRoom());
        // The submitted form makes the room persistent and public and turns members-only off.
        const auto configured = oldOwner.query(
            "<iq type='set' id='config' to='" + roomJid(groupId) +
                "'><query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' "
                "type='submit'><field var='FORM_TYPE'><value>http://jabber.org/protocol/"
                "muc#roomconfig</value></field><field var='muc#roomconfig_persistentroom'>"
                "<value>1</value></field><field var='muc#roomconfig_publicroom'><value>1</value>"
                "</field><field var='muc#roomconfig_membersonly'><value>0</value></field>"
                "</x></query></iq>",
            "config");
        ASSERT_TRUE(configured.has_value());
        ASSERT_EQ(configured->type, "result") << configured->xml;
    }
    const std::string before = groupFeatures(outsider, groupId);
    ASSERT_TRUE(hasFeature(before, "muc_open")) << before;
    const auto inside = enterRaw(outsider, groupId, outsiderId);
    ASSERT_TRUE(inside.has_value());
    ASSERT_NE(inside->type, "error") << inside->xml;

    imcore::IMClient owner(serverConfig());
    imcore::IMUser user;
    user.identifier = ownerId;
    Answer login;
    owner.login(user, "owner-password", &login);
    ASSERT_EQ(login.wait(), 0) << login.desc();
    // Joining through the library as owner is what must close the room. The feature checks below
    // are taken after it.
    join(owner, groupId);

    const std::string after = groupFeatures(outsider, groupId);
    EXPECT_TRUE(hasFeature(after, "muc_membersonly")) << after;
    EXPECT_TRUE(hasFeature(after, "muc_hidden")) << after;
    EXPECT_TRUE(hasFeature(after, "muc_nonanonymous")) << after;
    // The outsider was put out (status 322: removed because the group became members-only)
    // and cannot come back; the service account can enter.
    const std::string outsiderJid = roomJid(groupId) + "/" + outsiderId;
    const auto removed = outsider.waitFor([&](const ReceivedStanza& stanza) {
        return stanza.name == "presence" && stanza.from == outsiderJid &&
               stanza.type == "unavailable";
    });
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(std::count(removed->statusCodes.begin(), removed->statusCodes.end(), "322"), 1);
    // A new connection is used because the first one's occupant was just removed. Refusal by
    // condition shows the room is now members-only for this account.
    RawXmppClient outsiderAgain(xmppServer().port(), outsiderId, "outsider-password");
    const auto refused = enterRaw(outsiderAgain, groupId, outsiderId);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->errorCondition, "registration-required");
    // The service account was never named a member, yet it must still enter the closed room.
    auto service = serviceClient();
    join(*service, groupId);
}

TEST_F(GroupAccessTest, TheServiceAccountMayAddMembersButAMemberMayNot) {
    std::string memberId;
    auto member = loggedInClient(&memberId);
    std::string laterId;
    auto later = loggedInClient(&laterId);
    const std::string groupId = createGroup({memberId});

    Answer refused;
    // A plain member's add is refused by the server, and the named account stays outside, as the
    // join just below shows.
    member->addGroupMembers(groupId, {laterId}, &refused);
    EXPECT_EQ(refused.wait(), imcore::kIMErrServer) << refused.desc();
    Answer notYet;
    later->applyJoinGroup(groupId, "", &notYet);
    EXPECT_EQ(notYet.wait(), imcore::kIMErrServer) << notYet.desc();

    auto service = serviceClient();
    Answer added;
    // Only after the service account's add may the later account join.
    service->addGroupMembers(groupId, {laterId}, &added);
    ASSERT_EQ(added.wait(), 0) << added.desc();
    join(*later, groupId);
}

TEST_F(GroupAccessTest, AMemberWhoPostsTooFastIsHeldBackButTheOwnerIsNot) {
    std::string memberId;
    auto member = loggedInClient(&memberId);
    const std::string groupId = createGroup({memberId});
    join(*member, groupId);

    constexpr int kMessages = 30;
    // Sends every message before waiting for any, so they reach the server as one burst. Returns
    // how many were refused.
    const auto sendAll = [&](imcore::IMClient& client) {
        // Sized once and never grown, so the addresses passed to sendGroupMessage stay valid until
        // every answer arrives.
        std::vector<Answer> answers(kMessages);
        for (int i = 0; i < kMessages; ++i) {
            client.sendGroupMessage(groupId, chatMessage(std::to_string(i)), &answers[i]);
        }
        int refused = 0;
        for (Answer& answer : answers) {
            if (answer.wait() != 0) {
                // The second wait() only returns the stored code, since the answer has already
                // come.
                EXPECT_EQ(answer.wait(), imcore::kIMErrServer);
                EXPECT_NE(answer.desc().find("policy-violation"), std::string::npos)
                    << answer.desc();
                ++refused;
            }
        }
        return refused;
    };
    const int refusedToMember = sendAll(*member);
    // With 30 messages, between 1 and 20 may be refused, so at least 10 get through.
    EXPECT_GT(refusedToMember, 0);
    // The burst passes: a member's short exchange is never held back.
    EXPECT_LE(refusedToMember, kMessages - 10);
    // The manager's own client, the group's owner, sends the same burst with none refused.
    EXPECT_EQ(sendAll(*imcore::IMManager::get().client()), 0);
}

struct ServiceAccountsRow {
    const char* name;
    const char* line;
    std::vector<std::string> expected;
};

class ServiceAccountsSetting : public ::testing::TestWithParam<ServiceAccountsRow> {};

TEST_P(ServiceAccountsSetting, IsReadAsAList) {
    // Every row writes the same file in the test temp directory, replacing the previous row's
    // contents.
    const std::string path = ::testing::TempDir() + "service-accounts.ini";
    {
        std::ofstream file(path);
        // A [server] section holding only the row's line.
        file << "[server]\n" << GetParam().line << "\n";
    }
    imcore::IMConfig config;
    ASSERT_TRUE(config.loadIni(path));
    EXPECT_EQ(config.service_accounts, GetParam().expected);
}

// Values are split at commas and trimmed, so "a, b ,c" gives a, b, c. Empty items are dropped, so
// ",a,," gives just a. An empty value or an absent key leaves the default list in place. Each
// row's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Lines, ServiceAccountsSetting,
    ::testing::Values(ServiceAccountsRow{"one", "service_accounts = relay", {"relay"}},
                      ServiceAccountsRow{"several", "service_accounts = a, b ,c", {"a", "b", "c"}},
                      ServiceAccountsRow{"emptyItems", "service_accounts = ,a,,", {"a"}},
                      ServiceAccountsRow{
                          "emptyKeepsDefault", "service_accounts =", {"platform-relay"}},
                      ServiceAccountsRow{"absentKeepsDefault", "port = 1", {"platform-relay"}}),
    [](const ::testing::TestParamInfo<ServiceAccountsRow>& info) { return info.param.name; });

}  // namespace
