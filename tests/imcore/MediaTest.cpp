/*
 * Tests the process-wide manager's media requests against MediaResponder, a local httplib service
 * on its own thread. The responder records the path, JSON body and Authorization header of each
 * request, then replies with a body the test picks or holds the reply. MediaTest derives from
 * ManagerFixture and overrides config(), so SetUp points media_url at the responder and shortens
 * the request timeout before logging in. Tests start and stop streaming and recording through
 * IMIntManager and check both the parsed answer and what the service received. Further cases cover
 * malformed replies, a silent service, Uninit during a request and a request before login.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "ImcoreTestSupport.h"
#include "ManagerFixture.h"

using namespace imcoretest;

namespace {

// A media service that speaks the library's contract on a free loopback port and remembers
// what it was asked.
class MediaResponder {
public:
    MediaResponder() {
        // Start and stop for both streamer and recorder share one handler; any other path gets
        // httplib's default not-found reply.
        m_server.Post(R"(/media/(streamer|recorder)/(start|stop))",
                      [this](const httplib::Request& request, httplib::Response& response) {
                          handle(request, response);
                      });
        // One request per connection, so that stopping never waits for an idle keep-alive.
        m_server.set_keep_alive_max_count(1);
        // The port is bound before the thread starts listening, so url() is usable as soon as the
        // constructor returns.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }

    ~MediaResponder() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Order matters: a handler held by neverAnswer waits on m_release, so it is released
            // first; otherwise join() could block on that waiting handler.
            m_released = true;
        }
        m_release.notify_all();
        m_server.stop();
        m_thread.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    /// The next answer: a raw body, or no answer at all until the responder is destroyed.
    void answerWith(std::string body) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_body = std::move(body);
    }
    // Sticky: once set, every later request is held until destruction, not only the next one.
    void neverAnswer() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_silent = true;
    }

    /// Blocks until a request has arrived.
    void waitForRequest() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // m_path is never cleared, so this returns at once if any request came earlier; it only
        // tells the first request apart from none.
        m_arrived.wait(lock, [this] { return !m_path.empty(); });
    }

    std::string lastPath() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_path;
    }
    Json::Value lastRequest() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_request;
    }
    std::string lastAuthorization() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_authorization;
    }

private:
    void handle(const httplib::Request& request, httplib::Response& response) {
        // Runs on the server thread. The lock is held while recording, so the last* getters see
        // path, header and body from the same request; the parse result is not checked.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_path = request.path;
        m_authorization = request.get_header_value("Authorization");
        Json::CharReaderBuilder reader;
        std::istringstream in(request.body);
        std::string errors;
        Json::parseFromStream(reader, in, &m_request, &errors);
        m_arrived.notify_all();
        if (m_silent) {
            // wait() releases m_mutex while blocked, so the test thread can still read what was
            // recorded while this reply is held.
            m_release.wait(lock, [this] { return m_released; });
            return;
        }
        response.set_content(m_body, "application/json");
    }

    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_release;
    std::condition_variable m_arrived;
    bool m_released = false;
    bool m_silent = false;
    // Default reply for tests that never call answerWith, such as the stop and recorder-start
    // cases.
    std::string m_body = R"({"code":0})";
    std::string m_path;
    std::string m_authorization;
    Json::Value m_request;
};

class MediaTest : public ManagerFixture {
protected:
    // Called from ManagerFixture::SetUp, which runs after members are constructed, so m_media
    // already has its port. The 2000 ms timeout is what ends SilentServiceTimesOut.
    imcore::IMConfig config() override {
        imcore::IMConfig config = serverConfig();
        config.media_url = m_media.url();
        config.request_timeout_ms = 2000;
        return config;
    }

    imcore::IMRoomInfo room() const {
        imcore::IMRoomInfo info;
        info.room_id = 4000000001u;
        info.relation_id = 2468;
        return info;
    }

    imcore::IMStreamParam streamParam() const {
        imcore::IMStreamParam param;
        param.encode = 1;
        param.sdk_type = 1;
        param.channel_name = "13900000001123456";
        param.channel_desc = "13900000001123456";
        param.video_src = 1;
        return param;
    }

    // mode goes to record_type. is_watermark is left unset, and the recorder test expects it to
    // reach the service as 0.
    imcore::IMRecordParam recordParam(int mode) const {
        imcore::IMRecordParam param;
        param.filename = "4217";
        param.class_id = 7;
        param.is_transcode = 1;
        param.is_screenshot = 1;
        param.sdk_type = 1;
        param.record_type = mode;
        return param;
    }

    // A member, so it is destroyed only after TearDown's Uninit, and any held handler is released
    // last.
    MediaResponder m_media;
};

TEST_F(MediaTest, PushStartAnswersUrlsAndA64BitChannel) {
    // channelId arrives as a JSON string. Its value is above the signed 64-bit maximum, so the
    // check below passes only if it is read as an unsigned 64-bit number.
    m_media.answerWith(R"({"code":0,"message":"","urls":[)"
                       R"({"encodeType":1,"url":"rtmp://127.0.0.1/live/a","rateType":0},)"
                       R"({"encodeType":2,"url":"http://127.0.0.1/live/a.flv","rateType":1}],)"
                       R"("channelId":"18446744073709551557","tapeId":9})");
    ValueAnswer<imcore::IMStreamRsp> started;
    imcore::IMIntManager::get().RequestMultiVideoStreamerStart(room(), streamParam(), &started);
    ASSERT_EQ(started.wait(), 0) << started.desc();
    EXPECT_TRUE(started.answeredElsewhere());
    const imcore::IMStreamRsp& rsp = started.value();
    ASSERT_EQ(rsp.urls.size(), 2u);
    EXPECT_EQ(rsp.urls[0].url, "rtmp://127.0.0.1/live/a");
    EXPECT_EQ(rsp.urls[0].encode_type, 1);
    EXPECT_EQ(rsp.urls[1].url, "http://127.0.0.1/live/a.flv");
    EXPECT_EQ(rsp.urls[1].rate_type, 1);
    EXPECT_EQ(rsp.channel_id, 18446744073709551557ull);
    EXPECT_EQ(rsp.tape_id, 9u);

    EXPECT_EQ(m_media.lastPath(), "/media/streamer/start");
    const Json::Value request = m_media.lastRequest();
    EXPECT_EQ(request["identifier"].asString(), m_identifier);
    EXPECT_EQ(request["room"]["roomId"].asUInt(), 4000000001u);
    EXPECT_EQ(request["room"]["relationId"].asUInt(), 2468u);
    EXPECT_EQ(request["param"]["channelName"].asString(), "13900000001123456");
    EXPECT_EQ(request["param"]["videoSource"].asInt(), 1);
    // Compared without printing: the header carries the account's credential.
    EXPECT_TRUE(m_media.lastAuthorization() == "Bearer " + password())
        << "Authorization header does not carry the user signature";
}

// An empty urls list is accepted as long as channelId is present; the noChannel row below fails
// without it.
TEST_F(MediaTest, PushStartWithoutUrlsStillSucceeds) {
    m_media.answerWith(R"({"code":0,"urls":[],"channelId":"5"})");
    ValueAnswer<imcore::IMStreamRsp> started;
    imcore::IMIntManager::get().RequestMultiVideoStreamerStart(room(), streamParam(), &started);
    ASSERT_EQ(started.wait(), 0) << started.desc();
    EXPECT_TRUE(started.value().urls.empty());
    EXPECT_EQ(started.value().channel_id, 5u);
}

TEST_F(MediaTest, PushStopNamesTheChannels) {
    Answer stopped;
    // Channel ids go out as decimal strings, so the full unsigned value survives the JSON body.
    imcore::IMIntManager::get().RequestMultiVideoStreamerStop(room(), streamParam(),
                                                              {18446744073709551557ull}, &stopped);
    ASSERT_EQ(stopped.wait(), 0) << stopped.desc();
    EXPECT_EQ(m_media.lastPath(), "/media/streamer/stop");
    const Json::Value ids = m_media.lastRequest()["channelIds"];
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0].asString(), "18446744073709551557");
}

TEST_F(MediaTest, RecordingStartsAndStopsWithItsMode) {
    Answer started;
    imcore::IMIntManager::get().RequestMultiVideoRecorderStart(room(), recordParam(1), &started);
    ASSERT_EQ(started.wait(), 0) << started.desc();
    EXPECT_EQ(m_media.lastPath(), "/media/recorder/start");
    const Json::Value param = m_media.lastRequest()["param"];
    EXPECT_EQ(param["fileName"].asString(), "4217");
    EXPECT_EQ(param["classId"].asInt(), 7);
    EXPECT_EQ(param["isTranscode"].asInt(), 1);
    EXPECT_EQ(param["isWatermark"].asInt(), 0);
    EXPECT_EQ(param["recordType"].asInt(), 1);

    // Stop replies list the recorded files, which arrive in order as the answer's value.
    m_media.answerWith(R"({"code":0,"files":["4217-1.mp4","4217-2.mp4"]})");
    ValueAnswer<std::vector<std::string>> stopped;
    imcore::IMIntManager::get().RequestMultiVideoRecorderStop(room(), recordParam(0), &stopped);
    ASSERT_EQ(stopped.wait(), 0) << stopped.desc();
    EXPECT_EQ(m_media.lastPath(), "/media/recorder/stop");
    EXPECT_EQ(m_media.lastRequest()["param"]["recordType"].asInt(), 0);
    EXPECT_EQ(stopped.value(), (std::vector<std::string>{"4217-1.mp4", "4217-2.mp4"}));
}

struct BadReplyCase {
    const char* name;
    const char* body;
    int expected;
};

class MediaBadReplyTest : public MediaTest, public ::testing::WithParamInterface<BadReplyCase> {};

TEST_P(MediaBadReplyTest, FailsThePushStart) {
    m_media.answerWith(GetParam().body);
    ValueAnswer<imcore::IMStreamRsp> started;
    imcore::IMIntManager::get().RequestMultiVideoStreamerStart(room(), streamParam(), &started);
    EXPECT_EQ(started.wait(), GetParam().expected) << started.desc();
}

// A nonzero service code is passed through as the answer's result. A body that is not JSON, lacks
// channelId, has a non-numeric channelId or has a non-list urls field becomes kIMErrMediaService.
INSTANTIATE_TEST_SUITE_P(
    Replies, MediaBadReplyTest,
    ::testing::Values(
        BadReplyCase{"serviceError", R"({"code":7001,"message":"room not live"})", 7001},
        BadReplyCase{"notJson", "<html>", imcore::kIMErrMediaService},
        BadReplyCase{"noChannel", R"({"code":0,"urls":[]})", imcore::kIMErrMediaService},
        BadReplyCase{"channelNotANumber", R"({"code":0,"channelId":"12a"})",
                     imcore::kIMErrMediaService},
        BadReplyCase{"urlsNotAList", R"({"code":0,"urls":"x","channelId":"1"})",
                     imcore::kIMErrMediaService}),
    [](const ::testing::TestParamInfo<BadReplyCase>& info) { return info.param.name; });

TEST_F(MediaTest, SilentServiceTimesOut) {
    // The responder holds the request, so only the 2000 ms request timeout from config() can end
    // it.
    m_media.neverAnswer();
    Answer started;
    imcore::IMIntManager::get().RequestMultiVideoRecorderStart(room(), recordParam(1), &started);
    EXPECT_EQ(started.wait(), imcore::kIMErrTimeout);
}

TEST_F(MediaTest, UninitAnswersMediaRequestsInFlight) {
    m_media.neverAnswer();
    Answer started;
    imcore::IMIntManager::get().RequestMultiVideoRecorderStart(room(), recordParam(1), &started);
    // The request must have reached the service before the shutdown for this to test anything.
    m_media.waitForRequest();
    imcore::IMManager::get().Uninit();
    // Uninit must answer the pending request with kIMErrCancelled rather than leave it waiting for
    // the held reply.
    EXPECT_EQ(started.wait(), imcore::kIMErrCancelled);
}

// Plain TEST without ManagerFixture. The manager is initialised but never logged in, so even an
// empty room and empty parameters must be refused.
TEST(MediaBeforeLogin, FailsWithNotLoggedIn) {
    imcore::IMManager& manager = imcore::IMManager::get();
    manager.setConfig(serverConfig());
    ASSERT_EQ(manager.Init(), 0);
    ValueAnswer<imcore::IMStreamRsp> started;
    imcore::IMIntManager::get().RequestMultiVideoStreamerStart({}, {}, &started);
    EXPECT_EQ(started.wait(), imcore::kIMErrNotLoggedIn);
    manager.Uninit();
}

}  // namespace
