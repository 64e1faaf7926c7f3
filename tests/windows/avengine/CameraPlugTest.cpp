// The folder watch's Windows form, through the test pattern's presence file: creating and
// removing the file plugs the camera in and out, told by the change callback without a listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AvEngineTestSupport.h"

using namespace avengine;

namespace avtest {
namespace {

/// A folder of its own, with an avengine.ini whose test pattern needs a presence file, entered
/// for the scope (the library reads the file at each room entry).
class PresenceFolder {
public:
    PresenceFolder() : m_previous(std::filesystem::current_path()) {
        path = m_previous / "presence";
        std::filesystem::create_directories(path);
        std::ofstream(path / "avengine.ini")
            << "[room]\ntransport = local\n[media]\npublish = off\n"
               "[test_pattern]\npresence_file = camera-present\n";
        std::filesystem::current_path(path);
    }
    ~PresenceFolder() {
        std::filesystem::current_path(m_previous);
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;

private:
    const std::filesystem::path m_previous;
};

void recordChange(AVDeviceMgr*, void* data) {
    static_cast<Recorder*>(data)->add("change");
}

bool waitForChangeAfter(Recorder& recorder, int before) {
    return recorder.waitFor([before](const std::vector<std::string>& events) {
        return std::count(events.begin(), events.end(), "change") > before;
    });
}

bool listsTestPattern(AVVideoDeviceMgr* video) {
    const std::vector<std::string> ids = listIds(video, kDeviceTypeCamera);
    return std::find(ids.begin(), ids.end(), "test-pattern:0") != ids.end();
}

TEST(CameraPlugTest, PresenceFileComingAndGoingIsAPlugEvent) {
    PresenceFolder folder;
    Library library;
    Session session{library, "teacher"};
    ASSERT_NE(session.context, nullptr);
    AVVideoDeviceMgr* video = session.context->getVideoDeviceMgr();
    video->setDeviceChangeCallback(recordChange, &session.recorder);
    EXPECT_FALSE(listsTestPattern(video));

    std::ofstream(folder.path / "camera-present").put('\n');
    ASSERT_TRUE(waitForChangeAfter(session.recorder, 0)) << "plugging in was not told";
    EXPECT_TRUE(listsTestPattern(video));

    const int changes = session.recorder.count("change");
    ASSERT_TRUE(std::filesystem::remove(folder.path / "camera-present"));
    ASSERT_TRUE(waitForChangeAfter(session.recorder, changes)) << "unplugging was not told";
    EXPECT_FALSE(listsTestPattern(video));
    video->setDeviceChangeCallback(nullptr, nullptr);
}

}  // namespace
}  // namespace avtest
