/*
 * Runs the library's room feature against real servers and separate processes. One Prosody serves
 * the whole suite, with an account for each member whose password is signatureOf of its name. Each
 * test writes the library's configuration into a fresh work folder, starts a context and enters a
 * room of its own relation id. Other members join in one of two ways: a second process running the
 * member program, which reports its events as lines on its output, or a raw XMPP client sending
 * presences by hand. Video tests add an RTMP server, an ffmpeg publisher of time-coded pictures,
 * or the platform and media server, and count the frames that reach the remote sinks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "MediaServerProcess.h"
#include "PlatformProcess.h"
#include "ProsodyProcess.h"
#include "RawXmppClient.h"
#include "RoomTestSupport.h"
#include "TimeCode.h"

using namespace avengine;
using avtest::ChildProcess;
using avtest::Library;
using avtest::Recorder;
using xmpptest::RawXmppClient;

namespace {

// Every name here gets an account on the suite's server before any test runs.
const char* const kMembers[] = {"alice", "bob", "carol", "dave"};

/// The signature a member logs in with; what the platform would have issued at its login.
std::string signatureOf(const std::string& identifier) {
    // Used both to register the accounts and to log in, so the two match unless a test passes
    // another signature.
    return "signature-of-" + identifier;
}

std::string roomJid(uint32_t relationId) {
    return "av" + std::to_string(relationId) + "@conference.localhost";
}

/// One Prosody for the whole suite; every test uses rooms of its own relation ids.
class RoomAcrossProcesses : public ::testing::Test {
protected:
    // Runs once before the first test, so the accounts exist before any context logs in.
    static void SetUpTestSuite() {
        s_prosody = new ProsodyProcess();
        for (const char* member : kMembers) {
            s_prosody->registerAccount(member, signatureOf(member));
        }
    }
    static void TearDownTestSuite() {
        delete s_prosody;
        s_prosody = nullptr;
    }

    void SetUp() override {
        // Each test gets a new work folder, so the file is written again for every test. Tests
        // that play or publish media rewrite it with a real RTMP address before starting their
        // context.
        folder.writeLibraryConfig(s_prosody->port(), "rtmp://127.0.0.1:1/live");
    }

    /// A started context of `identifier`; the caller destroys it through `library`.
    AVContext* startContext(const std::string& identifier, const std::string& userSig,
                            Recorder& recorder) {
        return avtest::startContext(library, recorder, identifier, userSig);
    }

    /// Enters `relationId` and returns the completion's result.
    int enter(AVContext* context, avtest::RecordingDelegate& delegate, Recorder& recorder,
              uint32_t relationId, bool createRoom) {
        AVRoomMulti::EnterParam param;
        param.relationId = relationId;
        param.createRoom = createRoom;
        // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions
        // returning void; a missing completion shows up as the -1 below.
        EXPECT_EQ(context->enterRoom(&delegate, param), 0);
        // Waits for the first completion, then reads its result back from the events: "enter 0"
        // parses to 0 after skipping the six characters of "enter ". Only the first such event
        // counts, so a recorder should serve one entry.
        EXPECT_TRUE(recorder.waitFor([](const std::vector<std::string>& events) {
            return std::any_of(events.begin(), events.end(), [](const std::string& event) {
                return event.rfind("enter ", 0) == 0;
            });
        }));
        for (const std::string& event : recorder.events()) {
            if (event.rfind("enter ", 0) == 0) {
                return std::stoi(event.substr(6));
            }
        }
        // No completion arrived within the recorder's wait.
        return -1;
    }

    // Created by SetUpTestSuite and deleted by TearDownTestSuite.
    static ProsodyProcess* s_prosody;
    // Declared before library, so the library is destroyed first, and only then is the folder left
    // and removed.
    avtest::WorkFolder folder;
    Library library;
};

ProsodyProcess* RoomAcrossProcesses::s_prosody = nullptr;

/// The second member, in its own process.
std::unique_ptr<ChildProcess> startMember(const std::string& folder, const std::string& identifier,
                                          uint32_t relationId) {
    // Runs the member program under a 90 second limit, with the work folder, identifier and
    // relation id as arguments. The member never creates the room, so the caller must already have
    // entered it with createRoom.
    auto member = std::make_unique<ChildProcess>(
        std::vector<std::string>{AVENGINE_ROOM_MEMBER_PATH, folder, identifier,
                                 std::to_string(relationId)},
        90);
    // The member reads its signature from the first line of its input.
    member->writeLine(signatureOf(identifier));
    return member;
}

}  // namespace

TEST_F(RoomAcrossProcesses, AMemberOfAnotherProcessEntersShowsItsCameraAndLeaves) {
    Recorder recorder;
    avtest::RecordingDelegate delegate(recorder);
    AVContext* context = startContext("alice", signatureOf("alice"), recorder);
    // Alice creates room 31 so that bob's process, which enters without creating, finds it.
    ASSERT_EQ(enter(context, delegate, recorder, 31, true), kOk);
    EXPECT_TRUE(recorder.waitForEvent("endpoints 1 alice"));

    auto bob = startMember(folder.path(), "bob", 31);
    ASSERT_TRUE(bob->output.waitForEvent("enter 0"));
    // Bob meets alice, who was there first, and himself.
    EXPECT_TRUE(bob->output.waitForEvent("endpoints 1 alice"));
    EXPECT_TRUE(bob->output.waitForEvent("endpoints 1 bob"));
    // Bob opens his camera only after his entry succeeded; the event with id 3 for bob then
    // follows in both processes.
    ASSERT_TRUE(bob->output.waitForEvent("camera 0"));
    EXPECT_TRUE(bob->output.waitForEvent("endpoints 3 bob"));

    ASSERT_TRUE(recorder.waitForEvent("endpoints 1 bob"));
    ASSERT_TRUE(recorder.waitForEvent("endpoints 3 bob"));
    AVRoomMulti* room = context->getRoom();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->getEndpointList(), (std::vector<std::string>{"alice", "bob"}));
    ASSERT_NE(room->getEndpointById("bob"), nullptr);
    EXPECT_TRUE(room->getEndpointById("bob")->hasCameraVideo());

    // Closing bob's input ends his read loop, so he exits the room, prints exit and returns 0.
    bob->closeInput();
    ASSERT_TRUE(recorder.waitForEvent("endpoints 2 bob"));
    EXPECT_TRUE(bob->output.waitForEvent("exit"));
    EXPECT_EQ(bob->wait(), 0);
    EXPECT_EQ(room->getEndpointById("bob"), nullptr);
    EXPECT_EQ(room->getEndpointList(), (std::vector<std::string>{"alice"}));

    const auto events = recorder.events();
    // Index of the first matching event, or events.size() when it is absent.
    const auto position = [&](const std::string& event) {
        return std::find(events.begin(), events.end(), event) - events.begin();
    };
    // Alice's recorder must hold the three bob events in the order the test caused them: joining,
    // camera, leaving.
    EXPECT_LT(position("endpoints 1 bob"), position("endpoints 3 bob"));
    EXPECT_LT(position("endpoints 3 bob"), position("endpoints 2 bob"));
    // Alice is the last member to leave.
    ASSERT_EQ(context->exitRoom(), 0);
    EXPECT_TRUE(recorder.waitForEvent("exit"));
    library.destroy(context);

    // The room went with its last member: entering it without creating it fails.
    Recorder later;
    avtest::RecordingDelegate laterDelegate(later);
    // A new context with a fresh recorder, so enter() reads this entry's result and not the first
    // one.
    AVContext* again = startContext("alice", signatureOf("alice"), later);
    EXPECT_EQ(enter(again, laterDelegate, later, 31, false), kErrNotInRoom);
    library.destroy(again);
}

// One way of being refused, each with its own relation id on the shared server; name becomes the
// test's suffix.
struct RefusedEntry {
    const char* name;
    /// Log in with this signature instead of the right one (empty: the right one).
    const char* wrongSignature;
    /// Point the library at a port where nothing listens.
    bool unreachable;
    uint32_t relationId;
    int expected;
};

class RoomAcrossProcessesRefused : public RoomAcrossProcesses,
                                   public ::testing::WithParamInterface<RefusedEntry> {};

TEST_P(RoomAcrossProcessesRefused, EnteringFailsCleanlyWithItsCode) {
    const RefusedEntry& entry = GetParam();
    if (entry.unreachable) {
        // Rewritten before the context starts: freeLoopbackPort has just released this port, so
        // nothing listens on it when the library logs in.
        folder.writeLibraryConfig(avtest::freeLoopbackPort(), "rtmp://127.0.0.1:1/live");
    }
    const uint32_t relationId = entry.relationId;
    Recorder recorder;
    avtest::RecordingDelegate delegate(recorder);
    AVContext* context = startContext(
        "alice", *entry.wrongSignature ? entry.wrongSignature : signatureOf("alice"), recorder);
    // These entries never create a room; each case expects its own error code from the completion.
    EXPECT_EQ(enter(context, delegate, recorder, relationId, false), entry.expected);
    EXPECT_EQ(context->getRoom(), nullptr);
    EXPECT_EQ(context->exitRoom(), kErrNotInRoom);
    library.destroy(context);

    // The refusal made no room: an outsider still cannot find it.
    RawXmppClient outsider(s_prosody->port(), "dave", signatureOf("dave"));
    ASSERT_TRUE(outsider.connected());
    outsider.send("<presence to='" + roomJid(relationId) +
                  "/dave'><x xmlns='http://jabber.org/"
                  "protocol/muc'/></presence>");
    ASSERT_TRUE(outsider.waitForPresenceFrom(roomJid(relationId) + "/dave"));
    EXPECT_TRUE(outsider.createdRoom());
}

// One test per entry, named by the entry's name field.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RoomAcrossProcessesRefused,
    ::testing::Values(RefusedEntry{"MissingRoomWithoutCreate", "", false, 32, kErrNotInRoom},
                      RefusedEntry{"WrongSignature", "not-the-signature", false, 33,
                                   kErrRoomLoginRefused},
                      RefusedEntry{"NoServer", "", true, 34, kErrRoomServer}),
    [](const ::testing::TestParamInfo<RefusedEntry>& info) { return info.param.name; });

TEST_F(RoomAcrossProcesses, ForeignAndMalformedMediaPayloadsAreIgnored) {
    const uint32_t relationId = 41;
    Recorder recorder;
    avtest::RecordingDelegate delegate(recorder);
    AVContext* context = startContext("alice", signatureOf("alice"), recorder);
    ASSERT_EQ(enter(context, delegate, recorder, relationId, true), kOk);

    // Carol joins as a raw XMPP client so the test can send payloads the library would never
    // produce.
    RawXmppClient carol(s_prosody->port(), "carol", signatureOf("carol"));
    ASSERT_TRUE(carol.connected());
    const std::string to = roomJid(relationId) + "/carol";
    // The namespace the library reads media from; the fourth malformed payload uses another one.
    const std::string ns = "urn:vantrel:avengine:media:0";
    // Every payload but the last claims audio; none of them may be applied, not even partly.
    carol.send("<presence to='" + to +
               "'><x xmlns='http://jabber.org/protocol/muc'/><media xmlns='" + ns +
               "' audio='1' camera='yes' screen='0'/></presence>");
    // Waits for the room's echo, so the join is in place before the payloads that follow. Its
    // camera='yes' is not a number.
    ASSERT_TRUE(carol.waitForPresenceFrom(to));
    // Each is bad in one way: a stream name with path characters, a stream name with a space, no
    // screen attribute, a foreign namespace, and audio given only as status text.
    const std::string malformed[] = {
        "<media xmlns='" + ns + "' audio='1' camera='0' screen='0' stream='../../etc/passwd'/>",
        "<media xmlns='" + ns + "' audio='1' camera='0' screen='0' stream='a b'/>",
        "<media xmlns='" + ns + "' audio='1' camera='0'/>",
        "<media xmlns='urn:somewhere:else' audio='1' camera='0' screen='0'/>",
        "<status>audio='1'</status>",
    };
    for (const std::string& payload : malformed) {
        carol.send("<presence to='" + to + "'>" + payload + "</presence>");
    }
    // The one well-formed payload: camera on and audio off.
    carol.send("<presence to='" + to + "'><media xmlns='" + ns +
               "' audio='0' camera='1' screen='0'/></presence>");

    // Waiting on the last payload's event first makes the counts final: carol's repeated presences
    // yield one event with id 1, the valid payload one with id 3, and there is none with id 5.
    ASSERT_TRUE(recorder.waitForEvent("endpoints 3 carol"));
    EXPECT_EQ(recorder.count("endpoints 1 carol"), 1);
    EXPECT_EQ(recorder.count("endpoints 3 carol"), 1);
    EXPECT_EQ(recorder.count("endpoints 5 carol"), 0);
    AVEndpoint* endpoint = context->getRoom()->getEndpointById("carol");
    ASSERT_NE(endpoint, nullptr);
    // Stays false although five payloads claimed audio='1'.
    EXPECT_FALSE(endpoint->hasAudio());
    EXPECT_TRUE(endpoint->hasCameraVideo());
    library.destroy(context);
}

TEST_F(RoomAcrossProcesses, ALostServerEndsTheOtherMembersAndTheRoomStillExits) {
    // A server for this test alone, because it is stopped midway and the suite's server must stay
    // up; only alice and carol need accounts.
    auto ownServer = std::make_unique<ProsodyProcess>();
    ownServer->registerAccount("alice", signatureOf("alice"));
    ownServer->registerAccount("carol", signatureOf("carol"));
    // Rewritten before the context starts so the library logs in on this server.
    folder.writeLibraryConfig(ownServer->port(), "rtmp://127.0.0.1:1/live");
    Recorder recorder;
    avtest::RecordingDelegate delegate(recorder);
    AVContext* context = startContext("alice", signatureOf("alice"), recorder);
    ASSERT_EQ(enter(context, delegate, recorder, 61, true), kOk);
    {
        RawXmppClient carol(ownServer->port(), "carol", signatureOf("carol"));
        ASSERT_TRUE(carol.connected());
        carol.send("<presence to='" + roomJid(61) +
                   "/carol'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
        ASSERT_TRUE(recorder.waitForEvent("endpoints 1 carol"));
        // The server stops while carol is still connected; her client is destroyed only at the
        // block's end.
        ownServer.reset();
    }
    // The room reports carol gone after the server is lost, though she never sent a leave.
    ASSERT_TRUE(recorder.waitForEvent("endpoints 2 carol"));
    // Announcing media into a lost room does nothing, and the exit completes as usual.
    AVDeviceMgr* video = context->getVideoDeviceMgr();
    video->setDeviceOperationCallback(&avtest::recordOperation, &recorder);
    // Opening the test-pattern camera makes the library announce media, into a room whose server
    // is gone.
    ASSERT_EQ(video->selectInputDevice("test-pattern:0", true), 0);
    ASSERT_TRUE(recorder.waitForEvent("open test-pattern:0 0"));
    // exitRoom returns 0, and its completion still arrives without a server.
    ASSERT_EQ(context->exitRoom(), 0);
    EXPECT_TRUE(recorder.waitForEvent("exit"));
    library.destroy(context);
}

TEST_F(RoomAcrossProcesses, AServerThatDoesNotAnswerFailsTheEntryInsteadOfHanging) {
    Recorder recorder;
    avtest::RecordingDelegate delegate(recorder);
    AVContext* context = startContext("alice", signatureOf("alice"), recorder);
    AVRoomMulti::EnterParam param;
    param.relationId = 35;
    // Paused before the entry, so the request gets no answer at all.
    s_prosody->pause();
    ASSERT_EQ(context->enterRoom(&delegate, param), 0);
    // The library gives up after its own limit (10 s), longer than one wait of the recorder.
    bool completed = false;
    // Up to three recorder waits; the loop stops as soon as the entry completes with
    // kErrRoomServer.
    for (int wait = 0; wait < 3 && !completed; ++wait) {
        completed = recorder.waitFor([](const std::vector<std::string>& events) {
            return std::find(events.begin(), events.end(),
                             "enter " + std::to_string(kErrRoomServer)) != events.end();
        });
    }
    // Resumed before the checks, so a failed expectation still leaves the shared server running
    // for later tests.
    s_prosody->resume();
    EXPECT_TRUE(completed);
    EXPECT_EQ(context->getRoom(), nullptr);
    library.destroy(context);
}

namespace {

/// What the remote sinks received, per member and view type.
class FrameLog {
public:
    // Called for each frame a sink delivers; data is the FrameLog given to setPreviewCallback.
    static void onFrame(const VideoFrame* frame, void* data) {
        auto* self = static_cast<FrameLog*>(data);
        uint32_t stamped = 0;
        // The time code is read only from BGR24 frames, with a row stride of width*3 bytes.
        const bool readable = frame->colorFormat == kColorFormatBgr24 &&
                              avengine::timecode::read(frame->data, frame->width, frame->height,
                                                       frame->width * 3, stamped);
        const uint32_t now = avengine::timecode::nowMilliseconds();
        std::lock_guard<std::mutex> lock(self->m_mutex);
        // Kept per member and source type, so the camera and screen sinks of one member are told
        // apart.
        Counts& counts = self->m_counts[{frame->identifier, frame->srcType}];
        ++counts.frames;
        counts.width = frame->width;
        counts.height = frame->height;
        // Well formed when the payload holds exactly three bytes per pixel: 320x240 needs 230400.
        if (frame->width > 0 &&
            frame->dataSize == static_cast<uint32_t>(frame->width) * frame->height * 3u) {
            ++counts.wellFormed;
        }
        // Stamped by the publisher before it was sent, so never later than now.
        if (readable && static_cast<int32_t>(now - stamped) >= 0) {
            ++counts.timeCoded;
            counts.latenciesMs.push_back(now - stamped);
        }
        // Wakes waitForFrames, which rechecks its count under the mutex.
        self->m_changed.notify_all();
    }

    struct Counts {
        int frames = 0;
        /// Size of the last frame.
        int width = 0;
        int height = 0;
        int wellFormed = 0;
        int timeCoded = 0;
        /// Glass to glass, from the stamp to the arrival, for each time-coded frame.
        std::vector<uint32_t> latenciesMs;
    };

    // Waits up to 20 seconds for at least `frames` frames of that member and type, and returns
    // false on timeout. The lookup creates an empty entry if there is none yet.
    bool waitForFrames(const std::string& identifier, int srcType, int frames) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] {
            return m_counts[{identifier, srcType}].frames >= frames;
        });
    }
    // Returns a copy, so the caller reads it without holding the lock.
    Counts counts(const std::string& identifier, int srcType) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_counts[{identifier, srcType}];
    }
    // Frames of every member and type together.
    int total() {
        std::lock_guard<std::mutex> lock(m_mutex);
        int sum = 0;
        for (const auto& entry : m_counts) {
            sum += entry.second.frames;
        }
        return sum;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::pair<std::string, int>, Counts> m_counts;
};

/// Publishes 320x240 pictures stamped with the time code at 15 frames/s to `url` through
/// the ffmpeg program (H.264 in FLV over RTMP), as a member's encoder would.
class TimeCodedPublisher {
public:
    // -re makes ffmpeg read its input at 15 frames/s, -g 15 gives one keyframe a second, and -tune
    // zerolatency keeps the encoder from holding frames back. The process has a 120 second limit.
    explicit TimeCodedPublisher(const std::string& url)
        : m_ffmpeg({"ffmpeg",   "-hide_banner", "-loglevel",   "error",   "-f",      "rawvideo",
                    "-pix_fmt", "bgr24",        "-s",          "320x240", "-r",      "15",
                    "-re",      "-i",           "-",           "-c:v",    "libx264", "-preset",
                    "veryfast", "-tune",        "zerolatency", "-g",      "15",      "-pix_fmt",
                    "yuv420p",  "-f",           "flv",         url},
                   120),
          m_feeder([this] { feed(); }) {}

    ~TimeCodedPublisher() {
        // The feeder writes to ffmpeg's input until it stops; the input is closed only after
        // it has: ending ffmpeg ends a write that waits on the pipe.
        m_stopping = true;
        m_ffmpeg.terminate();
        m_feeder.join();
        m_ffmpeg.closeInput();
    }

private:
    void feed() {
        // One BGR24 picture, reused for each frame.
        std::vector<uint8_t> picture(320 * 240 * 3);
        for (int frame = 0; !m_stopping; ++frame) {
            for (size_t i = 0; i < picture.size(); ++i) {
                // A gray ramp that moves four steps per frame, with each byte between 28 and 227;
                // at frame 0 it starts at 28 and wraps back to 28 every 200 pixels.
                picture[i] = static_cast<uint8_t>((i / 3 + frame * 4) % 200 + 28);
            }
            // Written over the ramp, with the time just before the write.
            avengine::timecode::stamp(picture.data(), 320, 240, 320 * 3,
                                      avengine::timecode::nowMilliseconds());
            // ffmpeg reads at the frame rate (-re); the pipe paces this loop.
            if (!m_ffmpeg.writeBytes(picture.data(), picture.size())) {
                // The write failed, for example because ffmpeg was terminated; the feeder ends.
                return;
            }
        }
    }

    // Declared in this order, so ffmpeg is running and the flag exists before the feeder thread
    // starts.
    ChildProcess m_ffmpeg;
    std::atomic<bool> m_stopping{false};
    std::thread m_feeder;
};

}  // namespace

TEST_F(RoomAcrossProcesses, ARequestedViewPlaysTheMembersStreamUntilReplacedOrLeft) {
    avtest::RtmpServer rtmp;
    // No service URL is given, so this library plays but publishes nothing.
    folder.writeLibraryConfig(s_prosody->port(), rtmp.liveUrl());
    const std::string streamName = "carol_Stream-1";
    // Starts before the room is entered, under the stream name carol will announce.
    TimeCodedPublisher publisher(rtmp.liveUrl() + "/" + streamName);

    const uint32_t relationId = 51;
    Recorder recorder;
    avtest::RecordingDelegate delegate(recorder);
    AVContext* context = startContext("alice", signatureOf("alice"), recorder);
    ASSERT_EQ(enter(context, delegate, recorder, relationId, true), kOk);
    AVDeviceMgr* video = context->getVideoDeviceMgr();
    FrameLog log;
    // Both remote sinks feed the same log, which tells frames apart by source type.
    for (const char* sink : {kDeviceTypeRemoteVideo, kDeviceTypeRemoteScreenVideo}) {
        auto* device = static_cast<AVVideoDevice*>(video->getDeviceById(sink));
        ASSERT_NE(device, nullptr);
        device->setPreviewCallback(&FrameLog::onFrame, &log);
        ASSERT_EQ(video->selectOutputDevice(sink, true), 0);
    }

    // Carol announces her stream the way the library does, in her room presence.
    RawXmppClient carol(s_prosody->port(), "carol", signatureOf("carol"));
    ASSERT_TRUE(carol.connected());
    carol.send("<presence to='" + roomJid(relationId) +
               "/carol'><x xmlns='http://jabber.org/protocol/muc'/><media "
               "xmlns='urn:vantrel:avengine:media:0' audio='0' camera='1' screen='0' stream='" +
               streamName + "'/></presence>");
    ASSERT_TRUE(recorder.waitForEvent("endpoints 3 carol"));

    // Records each request's result as "views <result>".
    const auto onViews = [](const std::vector<std::string>&, const std::vector<AVRoomMulti::View>&,
                            int result, void* data) {
        static_cast<Recorder*>(data)->add("views " + std::to_string(result));
    };
    AVRoomMulti* room = context->getRoom();
    AVRoomMulti::View camera;
    camera.videoSrcType = kVideoSrcTypeCamera;
    // Requests carol's camera view; her frames must then reach the camera sink.
    ASSERT_EQ(room->requestViewList({"carol"}, {camera}, onViews, &recorder), 0);
    ASSERT_TRUE(recorder.waitForEvent("views 0"));
    // Ten frames at 15 frames/s take about two thirds of a second once playback runs.
    ASSERT_TRUE(log.waitForFrames("carol", kVideoSrcTypeCamera, 10));
    FrameLog::Counts cameraCounts = log.counts("carol", kVideoSrcTypeCamera);
    EXPECT_EQ(cameraCounts.width, 320);
    EXPECT_EQ(cameraCounts.height, 240);
    EXPECT_EQ(cameraCounts.wellFormed, cameraCounts.frames);
    // Every frame must carry a readable time code, so each one came from a picture the publisher
    // stamped.
    EXPECT_EQ(cameraCounts.timeCoded, cameraCounts.frames);

    // The screen view replaces the camera view: the camera sink hears no more.
    AVRoomMulti::View screen;
    screen.videoSrcType = kVideoSrcTypeScreen;
    ASSERT_EQ(room->requestViewList({"carol"}, {screen}, onViews, &recorder), 0);
    // Snapshot taken after the request returns; the camera count must not grow past it.
    const int cameraFramesAtReplacement = log.counts("carol", kVideoSrcTypeCamera).frames;
    ASSERT_TRUE(log.waitForFrames("carol", kVideoSrcTypeScreen, 5));
    EXPECT_EQ(log.counts("carol", kVideoSrcTypeCamera).frames, cameraFramesAtReplacement);

    // Carol leaves: once the room has said so her player is gone.
    carol.send("<presence to='" + roomJid(relationId) + "/carol' type='unavailable'/>");
    ASSERT_TRUE(recorder.waitForEvent("endpoints 2 carol"));
    // The frame total once the room has reported carol gone.
    const int framesAtLeave = log.total();
    RawXmppClient dave(s_prosody->port(), "dave", signatureOf("dave"));
    ASSERT_TRUE(dave.connected());
    // Dave's join gives a later event to wait on, so the total is compared after some time has
    // passed, not at once.
    dave.send("<presence to='" + roomJid(relationId) +
              "/dave'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    ASSERT_TRUE(recorder.waitForEvent("endpoints 1 dave"));
    EXPECT_EQ(log.total(), framesAtLeave);
    library.destroy(context);
}

TEST_F(RoomAcrossProcesses, TheCameraStreamOfAMemberInAnotherProcessPlaysHere) {
    // The whole way: the member's library publishes its test-pattern camera to the media server
    // with a key from the platform stand-in and announces the stream in the room; this
    // process's library plays it into the remote sink.
    MediaServerProcess media;
    std::vector<std::string> platformArgs = media.platformArgs();
    // The platform gets Prosody's folder and port alongside the media server's arguments.
    platformArgs.insert(platformArgs.end(), {"--prosody-dir", s_prosody->folder(), "--im-port",
                                             std::to_string(s_prosody->port())});
    vantrel::testsupport::PlatformProcess platform(std::string(), false, platformArgs);
    ASSERT_TRUE(platform.running()) << platform.startError();
    // The media server starts after the platform, with the platform's port.
    media.start(platform.port());
    // Each web login provisions the member's XMPP account with the signature it issues.
    const auto login = [&](const char* phone, std::string& userId, std::string& userSig) {
        const Json::Value reply = platform.postJson(
            "sign/pcLogin",
            {{"phone", phone}, {"pwd", vantrel::testsupport::loginDigest("demo1234")}});
        // An ASSERT inside the lambda returns only from the lambda; the emptiness checks below
        // stop the test if a login failed.
        ASSERT_TRUE(reply["success"].asBool());
        userId = reply["data"]["userId"].asString();
        userSig = reply["data"]["userSign"].asString();
    };
    std::string teacherId, teacherSig, assistantId, assistantSig;
    login("13900000001", teacherId, teacherSig);
    login("13900000002", assistantId, assistantSig);
    ASSERT_FALSE(teacherId.empty());
    ASSERT_FALSE(assistantId.empty());
    // A service URL makes writeLibraryConfig turn publishing on, so the teacher's library
    // publishes its camera.
    folder.writeLibraryConfig(s_prosody->port(), media.rtmpUrl(), platform.baseUrl());

    const uint32_t relationId = 81;
    Recorder recorder;
    avtest::RecordingDelegate delegate(recorder);
    AVContext* context = startContext(assistantId, assistantSig, recorder);
    // The assistant creates the room, since the member program enters without creating.
    ASSERT_EQ(enter(context, delegate, recorder, relationId, true), kOk);
    AVDeviceMgr* video = context->getVideoDeviceMgr();
    FrameLog log;
    auto* sink = static_cast<AVVideoDevice*>(video->getDeviceById(kDeviceTypeRemoteVideo));
    ASSERT_NE(sink, nullptr);
    sink->setPreviewCallback(&FrameLog::onFrame, &log);
    ASSERT_EQ(video->selectOutputDevice(kDeviceTypeRemoteVideo, true), 0);

    auto teacher = std::make_unique<ChildProcess>(
        std::vector<std::string>{AVENGINE_ROOM_MEMBER_PATH, folder.path(), teacherId,
                                 std::to_string(relationId)},
        90);
    // The teacher's signature goes in on its first input line.
    teacher->writeLine(teacherSig);
    ASSERT_TRUE(teacher->output.waitForEvent("camera 0"));
    ASSERT_TRUE(recorder.waitForEvent("endpoints 3 " + teacherId));
    // Asked until the media server has accepted the stream (or the member gives up).
    bool published = false;
    // Each round sends "stats" and waits until more stats lines than rounds so far have arrived,
    // which is this round's answer. "stats 1 0" means publishing with last error 0. There are at
    // most 40 rounds with 250 ms pauses between them.
    for (int asked = 0; asked < 40 && !published; ++asked) {
        teacher->writeLine("stats");
        ASSERT_TRUE(teacher->output.waitFor([&](const std::vector<std::string>& lines) {
            return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                       return line.rfind("stats ", 0) == 0;
                   }) > asked;
        }));
        published = teacher->output.count("stats 1 0") > 0;
        if (!published) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }
    // On failure, the message shows the member's last line.
    ASSERT_TRUE(published) << teacher->output.events().back();
    AVRoomMulti::View camera;
    camera.videoSrcType = kVideoSrcTypeCamera;
    // No callback: the test waits for frames, not for the request's completion.
    ASSERT_EQ(context->getRoom()->requestViewList({teacherId}, {camera}, nullptr, nullptr), 0);
    ASSERT_TRUE(log.waitForFrames(teacherId, kVideoSrcTypeCamera, 15));
    const FrameLog::Counts counts = log.counts(teacherId, kVideoSrcTypeCamera);
    EXPECT_EQ(counts.wellFormed, counts.frames);
    EXPECT_EQ(counts.timeCoded, counts.frames);
    if (!counts.latenciesMs.empty()) {
        // The median is the middle element after sorting; with 15 latencies it is index 7.
        std::vector<uint32_t> sorted = counts.latenciesMs;
        std::sort(sorted.begin(), sorted.end());
        // For the record (the benchmarks measure it); a test asserts no speed.
        RecordProperty("glass_to_glass_median_ms", static_cast<int>(sorted[sorted.size() / 2]));
    }

    // Closing its input makes the teacher exit the room and return 0.
    teacher->closeInput();
    ASSERT_TRUE(recorder.waitForEvent("endpoints 2 " + teacherId));
    EXPECT_EQ(teacher->wait(), 0);
    // Detached before the context is destroyed, so no frame reaches log during teardown.
    sink->setPreviewCallback(nullptr, nullptr);
    library.destroy(context);
}
