/*
 * Tests group creation and joining, and profile fields, against the suite's server. They use both
 * the manager's session and extra logged-in clients. Groups are created with the plain-function
 * API and joined through IMClient, and each refusal is checked for its error code. BadGroupTest
 * runs one refusal per table row. Profile tests set fields with the plain functions and read them
 * back from another account's client.
 */
#include <gtest/gtest.h>

#include "ImcoreTestSupport.h"
#include "ManagerFixture.h"

using namespace imcoretest;

namespace {

class GroupTest : public ManagerFixture {
protected:
    std::string createGroup(const char* name, const std::string& member = {}) {
        // The array always holds one pointer but is passed only when a member was given. An empty
        // member means a null list with count 0.
        const char* members[] = {member.c_str()};
        TableAnswer created;
        imcore::IMCreateGroup("ChatRoom", member.empty() ? nullptr : members,
                              member.empty() ? 0 : 1, name, created.table());
        EXPECT_EQ(created.wait(), 0) << created.desc();
        return created.result();
    }
};

TEST_F(GroupTest, CreatedGroupIsJoinedByAMemberOnce) {
    std::string viewerId;
    auto viewer = loggedInClient(&viewerId);
    // The name is only text here; the test uses the returned id.
    const std::string groupId = createGroup("13900000001", viewerId);
    ASSERT_FALSE(groupId.empty());

    Answer join;
    viewer->applyJoinGroup(groupId, "", &join);
    EXPECT_EQ(join.wait(), 0) << join.desc();

    Answer again;
    viewer->applyJoinGroup(groupId, "", &again);
    // Joining a group one already belongs to is refused with its own code, not answered as
    // success.
    EXPECT_EQ(again.wait(), imcore::kIMErrAlreadyGroupMember);

    // The creator is in its own group from the start.
    TableAnswer creatorJoin;
    // Through the plain function, the manager's session that created the group already counts as a
    // member.
    imcore::IMApplyJoinGroup(groupId.c_str(), "", creatorJoin.table());
    EXPECT_EQ(creatorJoin.wait(), imcore::kIMErrAlreadyGroupMember);
}

TEST_F(GroupTest, JoinsOfOneGroupInFlightTogetherAnswerOnceEach) {
    std::string viewerId;
    auto viewer = loggedInClient(&viewerId);
    const std::string groupId = createGroup("together", viewerId);
    Answer first;
    Answer second;
    // Both joins are issued before either answers. The first succeeds and the second sees the
    // membership, and AnswerRecord fails the test if either is answered twice.
    viewer->applyJoinGroup(groupId, "hello", &first);
    viewer->applyJoinGroup(groupId, "hello", &second);
    EXPECT_EQ(first.wait(), 0) << first.desc();
    EXPECT_EQ(second.wait(), imcore::kIMErrAlreadyGroupMember);
}

TEST_F(GroupTest, GroupsGetDistinctIds) {
    // Ids do not derive from names: two groups with the same name get different ids.
    EXPECT_NE(createGroup("same name"), createGroup("same name"));
}

TEST_F(GroupTest, GroupOutlivesItsLastMember) {
    std::string viewerId;
    auto viewer = loggedInClient(&viewerId);
    const std::string groupId = createGroup("persistent", viewerId);
    // Ending the creator's session leaves the group in place for the named member to join.
    imcore::IMManager::get().Uninit();
    Answer join;
    viewer->applyJoinGroup(groupId, "", &join);
    EXPECT_EQ(join.wait(), 0) << join.desc();
}

struct BadGroupCase {
    const char* name;
    bool create;
    const char* type;
    const char* groupId;
    int expected;
};

class BadGroupTest : public ManagerFixture, public ::testing::WithParamInterface<BadGroupCase> {};

TEST_P(BadGroupTest, IsRefused) {
    const BadGroupCase& row = GetParam();
    TableAnswer answer;
    // Create rows use only `type`; join rows use only `groupId`.
    if (row.create) {
        imcore::IMCreateGroup(row.type, nullptr, 0, "name", answer.table());
    } else {
        imcore::IMApplyJoinGroup(row.groupId, "", answer.table());
    }
    EXPECT_EQ(answer.wait(), row.expected) << answer.desc();
    // Even these refusals are delivered on a thread other than the test's.
    EXPECT_TRUE(answer.answeredElsewhere());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadGroupTest,
    ::testing::Values(
        BadGroupCase{"otherType", true, "Public", nullptr, imcore::kIMErrUnsupported},
        BadGroupCase{"nullType", true, nullptr, nullptr, imcore::kIMErrInvalidParam},
        BadGroupCase{"unknownGroup", false, nullptr, "gdoesnotexist", imcore::kIMErrGroupNotFound},
        BadGroupCase{"groupIdWithDomain", false, nullptr, "g1@elsewhere",
                     imcore::kIMErrInvalidParam},
        BadGroupCase{"emptyGroupId", false, nullptr, "", imcore::kIMErrInvalidParam},
        BadGroupCase{"nullGroupId", false, nullptr, nullptr, imcore::kIMErrInvalidParam}),
    [](const ::testing::TestParamInfo<BadGroupCase>& info) { return info.param.name; });

class ProfileTest : public ManagerFixture {};

TEST_F(ProfileTest, NickNameAndFaceUrlAreStoredAndReadBack) {
    // Non-ASCII text and XML special characters in the nick, and ? and & in the URL, must come
    // back unchanged.
    const std::string nick = "王老师 <Teacher> & \"Co\"";
    const std::string face = "http://127.0.0.1/img/face.png?a=1&b=2";
    // Issued back to back: the second change must not undo the first.
    TableAnswer nickSet;
    TableAnswer faceSet;
    imcore::IMSetNickName(nick.c_str(), static_cast<uint32_t>(nick.size()), nickSet.table());
    imcore::IMSetFaceURL(face.c_str(), static_cast<uint32_t>(face.size()), faceSet.table());
    ASSERT_EQ(nickSet.wait(), 0) << nickSet.desc();
    ASSERT_EQ(faceSet.wait(), 0) << faceSet.desc();

    // The profile is read by another account's client, so it comes back through the server.
    auto reader = loggedInClient();
    ValueAnswer<imcore::IMProfile> profile;
    reader->getProfile(m_identifier, &profile);
    ASSERT_EQ(profile.wait(), 0) << profile.desc();
    EXPECT_EQ(profile.value().identifier, m_identifier);
    EXPECT_EQ(profile.value().nick_name, nick);
    EXPECT_EQ(profile.value().face_url, face);

    // Changing one keeps the other.
    const std::string renamed = "Renamed";
    TableAnswer renameSet;
    imcore::IMSetNickName(renamed.c_str(), static_cast<uint32_t>(renamed.size()),
                          renameSet.table());
    ASSERT_EQ(renameSet.wait(), 0) << renameSet.desc();
    ValueAnswer<imcore::IMProfile> again;
    reader->getProfile(m_identifier, &again);
    ASSERT_EQ(again.wait(), 0) << again.desc();
    EXPECT_EQ(again.value().nick_name, renamed);
    EXPECT_EQ(again.value().face_url, face);
}

TEST_F(ProfileTest, AccountWithoutProfileReadsEmpty) {
    std::string other;
    auto client = loggedInClient(&other);
    ValueAnswer<imcore::IMProfile> profile;
    // An account that never set a profile reads as success with empty fields, not as an error.
    imcore::IMManager::get().client()->getProfile(other, &profile);
    ASSERT_EQ(profile.wait(), 0) << profile.desc();
    EXPECT_EQ(profile.value().nick_name, "");
    EXPECT_EQ(profile.value().face_url, "");
}

TEST_F(ProfileTest, LengthLimitsTheText) {
    const char text[] = "NickWithTail";
    TableAnswer set;
    // The length, not a terminator, ends the text: 4 of "NickWithTail" keeps "Nick".
    imcore::IMSetNickName(text, 4, set.table());
    ASSERT_EQ(set.wait(), 0) << set.desc();
    auto reader = loggedInClient();
    ValueAnswer<imcore::IMProfile> profile;
    reader->getProfile(m_identifier, &profile);
    ASSERT_EQ(profile.wait(), 0) << profile.desc();
    EXPECT_EQ(profile.value().nick_name, "Nick");
}

}  // namespace
