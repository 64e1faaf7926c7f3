/*
 * Tests the library's exported entry points and the AVContext lifecycle: start, enterRoom and
 * exitRoom with their completions and error codes. It also covers membership events seen by two
 * members of one relation, view-list requests and role changes. Callbacks land in a Recorder as
 * text events, and each test waits for a named event before it checks state. The view-request
 * cases queue a role change behind the request as a barrier, so that the absence of a completion
 * can be asserted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "AvEngineTestSupport.h"

using namespace avengine;
using avtest::Library;
using avtest::Recorder;
using avtest::Session;

TEST(AvEngineEntryPoints, AllFourResolveAndCreateNeedsAnIdentifier) {
    Library library;
    // All four symbols must resolve before any of them is called.
    ASSERT_TRUE(library.create && library.destroy && library.enableCrashReport && library.version);
    EXPECT_STRNE(library.version(), "");
    library.enableCrashReport(true);
    // Neither a null config nor a config with no identifier yields a context.
    EXPECT_EQ(library.create(nullptr), nullptr);
    AVContext::Config config;
    EXPECT_EQ(library.create(&config), nullptr);
    // Destroying null is accepted.
    library.destroy(nullptr);
}

TEST(AvEngineContext, StartEnterExitCompleteExactlyOnceInOrder) {
    Library library;
    Recorder recorder;
    avtest::RecordingDelegate delegate(recorder);
    AVContext::Config config;
    config.identifier = "alice";
    AVContext* context = library.create(&config);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->getConfig().identifier, "alice");

    AVRoomMulti::EnterParam param;
    param.relationId = 4242;
    // Entering before start is refused at the call, and the controls do not exist yet.
    EXPECT_EQ(context->enterRoom(&delegate, param), kErrNotStarted);
    EXPECT_EQ(context->getAudioCtrl(), nullptr);

    auto onStart = [](int result, void* data) {
        static_cast<Recorder*>(data)->add("start " + std::to_string(result));
    };
    ASSERT_EQ(context->start(onStart, &recorder), 0);
    // The second start may come while the first is pending or after it has completed; either
    // refusal is accepted.
    const int second = context->start(onStart, &recorder);
    EXPECT_TRUE(second == kErrBusy || second == kErrAlreadyDone);
    ASSERT_TRUE(recorder.waitForEvent("start 0"));
    EXPECT_NE(context->getAudioCtrl(), nullptr);
    EXPECT_NE(context->getVideoCtrl(), nullptr);
    // Starting creates the controls, but the room and device managers appear only once a room is
    // entered.
    EXPECT_EQ(context->getRoom(), nullptr);
    EXPECT_EQ(context->getVideoDeviceMgr(), nullptr);

    AVRoomMulti::EnterParam wrongType = param;
    // A room type of 1 is refused at the call.
    wrongType.roomType = 1;
    EXPECT_EQ(context->enterRoom(&delegate, wrongType), kErrInvalidArgument);
    ASSERT_EQ(context->enterRoom(&delegate, param), 0);
    ASSERT_TRUE(recorder.waitForEvent("enter 0"));
    ASSERT_NE(context->getRoom(), nullptr);
    EXPECT_NE(context->getAudioDeviceMgr(), nullptr);
    EXPECT_NE(context->getVideoDeviceMgr(), nullptr);
    EXPECT_EQ(context->getRoom()->getRoomInfo().relationId, 4242u);
    // A second enter while in the room fails at the call and adds no second "enter 0", as the
    // count below confirms.
    EXPECT_EQ(context->enterRoom(&delegate, param), kErrAlreadyDone);
    EXPECT_TRUE(recorder.waitForEvent("endpoints 1 alice"));

    // After the exit the room and device managers are gone again, and a second exit is refused.
    ASSERT_EQ(context->exitRoom(), 0);
    ASSERT_TRUE(recorder.waitForEvent("exit"));
    EXPECT_EQ(context->getRoom(), nullptr);
    EXPECT_EQ(context->getAudioDeviceMgr(), nullptr);
    EXPECT_EQ(context->exitRoom(), kErrNotInRoom);
    library.destroy(context);

    // Everything ran on the one callback thread in order, so the counts are final.
    EXPECT_EQ(recorder.count("start 0"), 1);
    EXPECT_EQ(recorder.count("enter 0"), 1);
    EXPECT_EQ(recorder.count("exit"), 1);
    const auto events = recorder.events();
    // Index of the first matching event. An absent event gives events.size(), which is after every
    // real event.
    const auto position = [&](const std::string& event) {
        return std::find(events.begin(), events.end(), event) - events.begin();
    };
    EXPECT_LT(position("start 0"), position("enter 0"));
    EXPECT_LT(position("enter 0"), position("exit"));
}

TEST(AvEngineContext, EnteringAMissingRoomWithoutCreateFailsOnce) {
    Library library;
    Recorder recorder;
    avtest::RecordingDelegate delegate(recorder);
    AVContext::Config config;
    config.identifier = "carol";
    AVContext* context = library.create(&config);
    ASSERT_EQ(context->start(
                  [](int result, void* data) {
                      static_cast<Recorder*>(data)->add("start " + std::to_string(result));
                  },
                  &recorder),
              0);
    ASSERT_TRUE(recorder.waitForEvent("start 0"));
    AVRoomMulti::EnterParam param;
    param.relationId = 999001;
    // Without createRoom an unknown relation cannot be entered. The call is accepted, but its
    // completion carries kErrNotInRoom and no room is left behind.
    param.createRoom = false;
    ASSERT_EQ(context->enterRoom(&delegate, param), 0);
    ASSERT_TRUE(recorder.waitForEvent("enter " + std::to_string(kErrNotInRoom)));
    EXPECT_EQ(context->getRoom(), nullptr);
    library.destroy(context);
    // Only the start and the failed enter were recorded; no membership event followed them.
    EXPECT_EQ(recorder.events().size(), 2u);
}

TEST(AvEngineRoom, MembersOfTheSameRelationSeeEachOtherEnterPublishAndLeave) {
    Library library;
    // Both members join relation 51, so they land in the same room.
    Session alice(library, "alice", 51);
    Session bob(library, "bob", 51);
    // Each side is told of the other's arrival with the same event code, whichever of them joined
    // first.
    EXPECT_TRUE(alice.recorder.waitForEvent("endpoints 1 bob"));
    EXPECT_TRUE(bob.recorder.waitForEvent("endpoints 1 alice"));
    AVRoomMulti* room = alice.context->getRoom();
    EXPECT_EQ(room->getEndpointList(), (std::vector<std::string>{"alice", "bob"}));
    EXPECT_EQ(room->getRoomInfo().roomId, bob.context->getRoom()->getRoomInfo().roomId);

    AVVideoDeviceMgr* bobVideo = bob.context->getVideoDeviceMgr();
    bobVideo->setDeviceOperationCallback(avtest::recordOperation, &bob.recorder);
    // Bob publishing his camera reaches Alice both as a camera-available event and as exactly one
    // membership event with code 3.
    ASSERT_EQ(bobVideo->selectInputDevice("test-pattern:0", true), 0);
    ASSERT_TRUE(alice.recorder.waitForEvent("camera available bob"));
    EXPECT_EQ(alice.recorder.count("endpoints 3 bob"), 1);
    ASSERT_NE(room->getEndpointById("bob"), nullptr);
    EXPECT_TRUE(room->getEndpointById("bob")->hasCameraVideo());
    EXPECT_FALSE(room->getEndpointById("bob")->hasScreenVideo());

    ASSERT_EQ(bobVideo->selectInputDevice("test-pattern:0", false), 0);
    // Closing the camera is announced with code 4 and clears the endpoint's camera flag.
    ASSERT_TRUE(alice.recorder.waitForEvent("endpoints 4 bob"));
    EXPECT_FALSE(room->getEndpointById("bob")->hasCameraVideo());

    // Bob leaving gives code 2 on Alice's side and removes him from the endpoint list.
    bob.exit();
    ASSERT_TRUE(alice.recorder.waitForEvent("endpoints 2 bob"));
    EXPECT_EQ(room->getEndpointById("bob"), nullptr);
    EXPECT_EQ(room->getEndpointList(), (std::vector<std::string>{"alice"}));
}

namespace {
// One request case: the two lists passed to requestViewList, the result of the call itself, and
// the result its completion must carry.
struct ViewCase {
    const char* name;
    std::vector<std::string> identifiers;
    std::vector<AVRoomMulti::View> views;
    int callResult;
    int completion;  // -1: no completion
};

class AvEngineViewRequest : public ::testing::TestWithParam<ViewCase> {};

// Records only the identifier count and the result, which are the two things each case checks.
void recordViews(const std::vector<std::string>& identifiers, const std::vector<AVRoomMulti::View>&,
                 int result, void* data) {
    static_cast<Recorder*>(data)->add("views " + std::to_string(identifiers.size()) + " " +
                                      std::to_string(result));
}
}  // namespace

TEST_P(AvEngineViewRequest, AnswersByTheListsAndTheMembers) {
    const ViewCase& c = GetParam();
    Library library;
    Session session(library, "alice", 61);
    AVRoomMulti* room = session.context->getRoom();
    EXPECT_EQ(room->requestViewList(c.identifiers, c.views, recordViews, &session.recorder),
              c.callResult);
    // A role change queued behind the request completes after it, so once it is seen the
    // request's completion has either happened or never will.
    ASSERT_EQ(room->changeRole(
                  "HD169",
                  [](int result, void* data) {
                      static_cast<Recorder*>(data)->add("role " + std::to_string(result));
                  },
                  &session.recorder),
              0);
    ASSERT_TRUE(session.recorder.waitForEvent("role 0"));
    // The role in force afterwards is the one requested.
    EXPECT_EQ(room->getRole(), "HD169");
    int completions = 0;
    // Every event is scanned rather than waited for, because once the barrier has passed any
    // completion is already recorded.
    for (const auto& event : session.recorder.events()) {
        if (event.rfind("views ", 0) == 0) {
            ++completions;
            EXPECT_EQ(event, "views " + std::to_string(c.identifiers.size()) + " " +
                                 std::to_string(c.completion));
        }
    }
    // A refused call must produce no completion, and an accepted call exactly one.
    EXPECT_EQ(completions, c.completion < 0 ? 0 : 1);
}

// Own camera succeeds outright. Empty lists, lists of uneven length and the BadSourceType view are
// refused at the call. An unknown member is accepted but fails in the completion with
// kErrEndpointNotFound.
INSTANTIATE_TEST_SUITE_P(
    Cases, AvEngineViewRequest,
    ::testing::Values(ViewCase{"OwnCamera", {"alice"}, {{1, 1}}, 0, 0},
                      ViewCase{"EmptyLists", {}, {}, kErrInvalidArgument, -1},
                      ViewCase{
                          "UnevenLists", {"alice", "alice"}, {{1, 1}}, kErrInvalidArgument, -1},
                      ViewCase{"BadSourceType", {"alice"}, {{3, 1}}, kErrInvalidArgument, -1},
                      ViewCase{"UnknownMember", {"nobody"}, {{2, 1}}, 0, kErrEndpointNotFound}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AvEngineRoom, UnknownRoleIsRejected) {
    Library library;
    Session session(library, "alice", 62);
    // An unknown role name fails at the call and leaves the role at "SD".
    EXPECT_EQ(session.context->getRoom()->changeRole("4K", nullptr, nullptr), kErrInvalidArgument);
    EXPECT_EQ(session.context->getRoom()->getRole(), "SD");
}

TEST(AvEngineControls, AudioSwitchesKeepTheirState) {
    Library library;
    Session session(library, "alice", 63);
    AVAudioCtrl* audio = session.context->getAudioCtrl();
    // Each setter is checked with the value it was given, covering both true and false.
    audio->enableEchoCancellation(true);
    audio->enableNoiseSuppression(true);
    audio->enableBoost(false);
    EXPECT_TRUE(audio->isEchoCancellationEnabled());
    EXPECT_TRUE(audio->isNoiseSuppressionEnabled());
    EXPECT_FALSE(audio->isBoostEnabled());
}
