/*
 * Checks how the wrapper answers before and after a room, how a room code becomes a relation id,
 * and the list of views that alice has requested from bob. A grid runs every operation in
 * kOperations at three stages at which no room is entered, and each must answer 1. The RoomPair
 * fixture enters alice and bob in one fresh room and clears the shared room event queue first.
 * Tests can then check, through queued(), that bob's events reached alice. Through requested()
 * they check how those events and selectRemoteView change alice's requested views.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>

#include "AvWrapperSupport.h"
#include "session/CallbackQueues.h"

using avengine::AVRoomMulti;
using avtest::Member;

namespace {

// name becomes part of the generated test name. call runs one wrapper method and answers its
// return code.
struct Operation {
    const char* name;
    std::function<int(SdkWrapper&)> call;
};

// Each entry calls one method with plain valid arguments; the list calls fill a throwaway vector.
// Adding an entry adds one test per Stage, because the instantiation ranges over the array's size.
const Operation kOperations[] = {
    {"requestViews",
     [](SdkWrapper& w) {
         return w.requestViews({"bob"}, {AVRoomMulti::View{1, 1}});
     }},
    {"changeRole", [](SdkWrapper& w) { return w.changeRole("HD"); }},
    {"listMics",
     [](SdkWrapper& w) {
         std::vector<DeviceEntry> l;
         return w.listMics(l);
     }},
    {"listPlayers",
     [](SdkWrapper& w) {
         std::vector<DeviceEntry> l;
         return w.listPlayers(l);
     }},
    {"listCameras",
     [](SdkWrapper& w) {
         std::vector<DeviceEntry> l;
         return w.listCameras(l);
     }},
    {"openMic", [](SdkWrapper& w) { return w.openMic(); }},
    {"closeMic", [](SdkWrapper& w) { return w.closeMic(); }},
    {"openPlayer", [](SdkWrapper& w) { return w.openPlayer(); }},
    {"closePlayer", [](SdkWrapper& w) { return w.closePlayer(); }},
    {"openCamera", [](SdkWrapper& w) { return w.openCamera(); }},
    {"closeCamera", [](SdkWrapper& w) { return w.closeCamera(); }},
    {"openScreen", [](SdkWrapper& w) { return w.openScreen(1, 0, 0, 640, 480, 10); }},
    {"closeScreen", [](SdkWrapper& w) { return w.closeScreen(); }},
    {"setAudioSwitches", [](SdkWrapper& w) { return w.setAudioSwitches(); }},
};

// NoContext never calls start(). StartedOutsideRoom calls start() but never enters. AfterExit
// starts, enters and then exits.
enum class Stage { NoContext, StartedOutsideRoom, AfterExit };

// Gives the stage's part of the generated test name. The final return is reached only for a value
// outside the three enumerators.
std::string stageName(Stage stage) {
    switch (stage) {
        case Stage::NoContext:
            return "NoContext";
        case Stage::StartedOutsideRoom:
            return "StartedOutsideRoom";
        case Stage::AfterExit:
            return "AfterExit";
    }
    return {};
}

using NotReadyParam = std::tuple<Stage, std::size_t>;

class NotReadyTest : public ::testing::TestWithParam<NotReadyParam> {};

// Builds the member up to the chosen stage. Each operation must then answer 1 there, just like the
// other two stages.
TEST_P(NotReadyTest, AnswersOne) {
    const auto [stage, index] = GetParam();
    Member alice("alice", avtest::freshRoomCode());
    if (stage != Stage::NoContext) {
        ASSERT_TRUE(alice.start());
    }
    if (stage == Stage::AfterExit) {
        ASSERT_TRUE(alice.enter());
        ASSERT_TRUE(alice.exitAndSettle());
    }
    // The index comes from the Range over kOperations, so it always lies inside the array.
    EXPECT_EQ(kOperations[index].call(alice.wrapper()), 1);
    // After an exit, all three current ids are empty and selecting a listed camera answers 1301.
    // roomInfo fails as well.
    if (stage == Stage::AfterExit) {
        // The exit forgot the devices, so nothing can be selected until the next entry.
        EXPECT_EQ(alice.wrapper().currentCameraId(), "");
        EXPECT_EQ(alice.wrapper().currentMicId(), "");
        EXPECT_EQ(alice.wrapper().currentPlayerId(), "");
        EXPECT_EQ(alice.wrapper().selectCamera("test-pattern:0"), 1301);
        avengine::AVRoom::Info info;
        EXPECT_FALSE(alice.wrapper().roomInfo(info));
    }
}

// Combine crosses the 3 stages with the 14 operations, giving 42 tests named like
// "AfterExit_openMic".
INSTANTIATE_TEST_SUITE_P(
    Wrapper, NotReadyTest,
    ::testing::Combine(::testing::Values(Stage::NoContext, Stage::StartedOutsideRoom,
                                         Stage::AfterExit),
                       ::testing::Range<std::size_t>(0, std::size(kOperations))),
    [](const ::testing::TestParamInfo<NotReadyParam>& info) {
        return stageName(std::get<0>(info.param)) + "_" + kOperations[std::get<1>(info.param)].name;
    });

// On a member whose start() was never called, even startContext answers 1. A lookup yields no
// endpoint, and selectRemoteView answers -1 rather than 1.
TEST(WrapperContext, WithoutContextNothingStarts) {
    Member alice("alice", avtest::freshRoomCode());
    EXPECT_EQ(alice.wrapper().startContext(), 1);
    EXPECT_EQ(alice.wrapper().enterRoom(), 1);
    EXPECT_EQ(alice.wrapper().exitRoom(), 1);
    EXPECT_EQ(alice.wrapper().getEndpoint("alice"), nullptr);
    EXPECT_EQ(alice.wrapper().selectRemoteView("alice", 1), -1);
}

// The numeric room code "8123" becomes relation id 8123, and the room type is 2. Looking up one's
// own identifier finds an endpoint, while the empty identifier does not.
TEST(WrapperContext, RoomCodeGivesTheRelationId) {
    Member alice("alice", "8123");
    ASSERT_TRUE(alice.startAndEnter());
    avengine::AVRoom::Info info;
    ASSERT_TRUE(alice.wrapper().roomInfo(info));
    EXPECT_EQ(info.relationId, 8123u);
    EXPECT_EQ(info.roomType, 2);
    EXPECT_NE(alice.wrapper().getEndpoint("alice"), nullptr);
    EXPECT_EQ(alice.wrapper().getEndpoint(""), nullptr);
}

// A code that is not a number, such as "abc", gives relation id 0.
TEST(WrapperContext, RoomCodeThatIsNoNumberEntersRelationZero) {
    Member alice("alice-zero", "abc");
    ASSERT_TRUE(alice.startAndEnter());
    avengine::AVRoom::Info info;
    ASSERT_TRUE(alice.wrapper().roomInfo(info));
    EXPECT_EQ(info.relationId, 0u);
}

// The second member's enterRoom is accepted with 0. Its entry result then carries a nonzero code
// with the text "fail", and afterwards it behaves as if outside a room, so openCamera answers 1.
TEST(WrapperContext, SecondEntryWithTheSameIdentifierReportsFail) {
    const std::string room = avtest::freshRoomCode();
    Member first("carl", room);
    Member second("carl", room);
    ASSERT_TRUE(first.startAndEnter());
    ASSERT_TRUE(second.start());
    ASSERT_EQ(second.wrapper().enterRoom(), 0);
    ASSERT_TRUE(Member::waitForCount(second.enterSpy, 1));
    EXPECT_NE(second.enterSpy.at(0).at(0).toInt(), 0);
    EXPECT_EQ(second.enterSpy.at(0).at(1).toString(), QStringLiteral("fail"));
    EXPECT_EQ(second.wrapper().openCamera(), 1);
}

// A teacher and a member in one room (two contexts of this process meet by relation id).
class RoomPair : public ::testing::Test {
protected:
    // The queue is shared by every test and guarded by its lock. It is cleared before either
    // member enters, so queued() sees only this test's events.
    void SetUp() override {
        {
            std::lock_guard<std::mutex> guard(g_callbackQueues.lock);
            g_callbackQueues.roomEvents.clear();
        }
        ASSERT_TRUE(alice.startAndEnter());
        ASSERT_TRUE(bob->startAndEnter());
        // Both members select the test pattern camera, so that switchBobCamera can open bob's
        // camera later.
        ASSERT_EQ(alice.wrapper().selectCamera("test-pattern:0"), 0);
        ASSERT_EQ(bob->wrapper().selectCamera("test-pattern:0"), 0);
    }

    // Pairs each requested identifier with its view's source type, by index. This relies on
    // requestedViews filling both vectors to the same length.
    std::vector<std::pair<std::string, int>> requested() {
        std::vector<std::string> identifiers;
        std::vector<AVRoomMulti::View> views;
        alice.wrapper().requestedViews(identifiers, views);
        std::vector<std::pair<std::string, int>> pairs;
        for (std::size_t index = 0; index < identifiers.size(); ++index) {
            pairs.emplace_back(identifiers[index], views[index].videoSrcType);
        }
        return pairs;
    }

    // Opens or closes bob's camera and waits until alice has seen it.
    void switchBobCamera(bool on) {
        // Waits for one more camera result than before, which must carry code 0. Settling alice
        // then lets her process bob's change. An ASSERT failure here ends only this helper.
        const int before = bob->cameraSpy.count();
        ASSERT_EQ(on ? bob->wrapper().openCamera() : bob->wrapper().closeCamera(), 0);
        ASSERT_TRUE(Member::waitForCount(bob->cameraSpy, before + 1));
        ASSERT_EQ(bob->cameraSpy.last().at(0).toInt(), 0);
        ASSERT_TRUE(alice.settle());
    }

    // Members are initialized in declaration order, so room is declared before alice and bob,
    // which both use it.
    const std::string room = avtest::freshRoomCode();
    Member alice{"alice", room};
    // Bob is held by pointer so that a test can destroy him in the middle and make him leave the
    // room.
    std::unique_ptr<Member> bob = std::make_unique<Member>("bob", room);
};

// Under the queue's lock, looks for an event with both the given id and the given identifier.
bool queued(int eventId, const std::string& identifier) {
    std::lock_guard<std::mutex> guard(g_callbackQueues.lock);
    const auto& events = g_callbackQueues.roomEvents;
    return std::any_of(events.begin(), events.end(), [&](const RoomEvent& event) {
        return event.eventId == eventId && event.identifier == identifier;
    });
}

// A view request whose vectors are empty, or whose lengths differ.
struct MalformedRequest {
    const char* name;
    std::vector<std::string> identifiers;
    std::vector<AVRoomMulti::View> views;
};

class MalformedViewRequest : public RoomPair,
                             public ::testing::WithParamInterface<MalformedRequest> {};

// The first request sets one valid view, bob with source type 2, since a View's first field is its
// source type. The malformed request must answer 1004, and afterwards exactly that view remains.
TEST_P(MalformedViewRequest, Answers1004AndKeepsTheViews) {
    ASSERT_EQ(alice.wrapper().requestViews({"bob"}, {AVRoomMulti::View{2, 1}}), 0);
    ASSERT_TRUE(alice.settle());
    EXPECT_EQ(alice.wrapper().requestViews(GetParam().identifiers, GetParam().views), 1004);
    ASSERT_TRUE(alice.settle());
    EXPECT_EQ(requested(), (std::vector<std::pair<std::string, int>>{{"bob", 2}}));
}

INSTANTIATE_TEST_SUITE_P(
    Wrapper, MalformedViewRequest,
    ::testing::Values(MalformedRequest{"bothEmpty", {}, {}},
                      MalformedRequest{"moreIdentifiers", {"bob", "alice"}, {AVRoomMulti::View{}}},
                      MalformedRequest{
                          "moreViews", {"bob"}, {AVRoomMulti::View{}, AVRoomMulti::View{}}}),
    [](const ::testing::TestParamInfo<MalformedRequest>& info) { return info.param.name; });

// Opening bob's camera leaves both bob's entry and his camera-on event in alice's queue.
TEST_F(RoomPair, MemberEventsAreQueued) {
    switchBobCamera(true);
    EXPECT_TRUE(queued(avengine::kEndpointEntered, "bob"));
    EXPECT_TRUE(queued(avengine::kEndpointCameraVideoOn, "bob"));
}

// Bob has two views, types 1 and 2. His departure removes only the first, so {bob, 2} remains.
TEST_F(RoomPair, LeavingRemovesOnlyTheFirstViewOfTheMember) {
    ASSERT_EQ(alice.wrapper().requestViews({"bob", "bob"},
                                           {AVRoomMulti::View{1, 1}, AVRoomMulti::View{2, 1}}),
              0);
    ASSERT_TRUE(alice.settle());
    ASSERT_EQ(requested(), (std::vector<std::pair<std::string, int>>{{"bob", 1}, {"bob", 2}}));
    bob.reset();  // destroying the context leaves the room at once
    ASSERT_TRUE(alice.settle());
    EXPECT_TRUE(queued(avengine::kEndpointLeft, "bob"));
    EXPECT_EQ(requested(), (std::vector<std::pair<std::string, int>>{{"bob", 2}}));
}

// The views are requested in the order 2, then 1. Turning the camera off removes the type 1 view,
// leaving {bob, 2}.
TEST_F(RoomPair, CameraOffRemovesTheCameraView) {
    switchBobCamera(true);
    ASSERT_EQ(alice.wrapper().requestViews({"bob", "bob"},
                                           {AVRoomMulti::View{2, 1}, AVRoomMulti::View{1, 1}}),
              0);
    ASSERT_TRUE(alice.settle());
    switchBobCamera(false);
    EXPECT_TRUE(queued(avengine::kEndpointCameraVideoOff, "bob"));
    EXPECT_EQ(requested(), (std::vector<std::pair<std::string, int>>{{"bob", 2}}));
}

// Closing bob's screen removes his type 2 view and leaves {bob, 1}.
TEST_F(RoomPair, ScreenOffRemovesTheScreenView) {
    ASSERT_EQ(bob->wrapper().openScreen(1, 0, 0, 320, 240, 10), 0);
    ASSERT_TRUE(bob->settle());
    ASSERT_EQ(alice.wrapper().requestViews({"bob", "bob"},
                                           {AVRoomMulti::View{1, 1}, AVRoomMulti::View{2, 1}}),
              0);
    ASSERT_TRUE(alice.settle());
    ASSERT_EQ(bob->wrapper().closeScreen(), 0);
    ASSERT_TRUE(bob->settle());
    ASSERT_TRUE(alice.settle());
    EXPECT_TRUE(queued(avengine::kEndpointScreenVideoOff, "bob"));
    EXPECT_EQ(requested(), (std::vector<std::pair<std::string, int>>{{"bob", 1}}));
}

// An identifier that cannot be selected, with the name used as the test suffix.
struct Unselectable {
    const char* name;
    std::string identifier;
};

class UnselectableMember : public RoomPair, public ::testing::WithParamInterface<Unselectable> {};

// The session's selection is preset to carol with type 2. In SetUp bob's camera was only selected,
// never opened, so he has no video. For bob, an absent member and the empty identifier,
// selectRemoteView answers -1, keeps the preset, and sends no request.
TEST_P(UnselectableMember, KeepsTheSelection) {
    alice.session->viewUserId = "carol";
    alice.session->viewSrcType = 2;
    EXPECT_EQ(alice.wrapper().selectRemoteView(GetParam().identifier, 1), -1);
    EXPECT_EQ(alice.session->viewUserId, "carol");
    EXPECT_EQ(alice.session->viewSrcType, 2);
    ASSERT_TRUE(alice.settle());
    EXPECT_TRUE(requested().empty());
}

INSTANTIATE_TEST_SUITE_P(Wrapper, UnselectableMember,
                         ::testing::Values(Unselectable{"memberWithoutVideo", "bob"},
                                           Unselectable{"absentMember", "dora"},
                                           Unselectable{"emptyIdentifier", ""}),
                         [](const ::testing::TestParamInfo<Unselectable>& info) {
                             return info.param.name;
                         });

// The first selection updates the session and requests bob's camera view, {bob, 1}.
TEST_F(RoomPair, SelectingAMemberRequestsItsVideoInPlaceOfTheShownOne) {
    switchBobCamera(true);
    EXPECT_EQ(alice.wrapper().selectRemoteView("bob", 1), 0);
    EXPECT_EQ(alice.session->viewUserId, "bob");
    EXPECT_EQ(alice.session->viewSrcType, 1);
    ASSERT_TRUE(alice.settle());
    EXPECT_EQ(requested(), (std::vector<std::pair<std::string, int>>{{"bob", 1}}));

    // Already requested by an earlier selection: neither the selection nor the request changes.
    alice.session->viewUserId = "carol";
    alice.session->viewSrcType = 2;
    EXPECT_EQ(alice.wrapper().selectRemoteView("bob", 1), 0);
    EXPECT_EQ(alice.session->viewUserId, "carol");
    EXPECT_EQ(alice.session->viewSrcType, 2);

    // Switching the shown member's source replaces its view.
    alice.session->viewUserId = "bob";
    alice.session->viewSrcType = 1;
    EXPECT_EQ(alice.wrapper().selectRemoteView("bob", 2), 0);
    EXPECT_EQ(alice.session->viewSrcType, 2);
    ASSERT_TRUE(alice.settle());
    EXPECT_EQ(requested(), (std::vector<std::pair<std::string, int>>{{"bob", 2}}));
}

// Selecting oneself sets the session to alice with type 1, yet no view is requested.
TEST_F(RoomPair, SelectingOneselfSendsNoRequest) {
    const int before = alice.cameraSpy.count();
    ASSERT_EQ(alice.wrapper().openCamera(), 0);
    ASSERT_TRUE(Member::waitForCount(alice.cameraSpy, before + 1));
    alice.session->viewUserId = "bob";
    alice.session->viewSrcType = 1;
    EXPECT_EQ(alice.wrapper().selectRemoteView("alice", 1), 0);
    EXPECT_EQ(alice.session->viewUserId, "alice");
    EXPECT_EQ(alice.session->viewSrcType, 1);
    ASSERT_TRUE(alice.settle());
    EXPECT_TRUE(requested().empty());
}

// "HD169" is accepted as a role, while the unknown "4K" answers kErrInvalidArgument.
TEST_F(RoomPair, RoleChangeNeedsAKnownRole) {
    EXPECT_EQ(alice.wrapper().changeRole("HD169"), 0);
    EXPECT_EQ(alice.wrapper().changeRole("4K"), avengine::kErrInvalidArgument);
}

}  // namespace
