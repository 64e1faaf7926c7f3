/*
 * Tests hot-plugging of the library's test-pattern camera and the mapping of capture errors. Each
 * camera test runs in a fresh working folder whose avengine.ini is written before the Session
 * enters the room. In that file, the [test_pattern] section names a presence file whose existence
 * decides whether the camera is plugged in, or sets a busy flag. A Pictures object keeps copies of
 * preview frames so tests can compare pictures and wait for a number of them, and change callbacks
 * are counted in the Session's Recorder. The last suite feeds errno values to
 * devices::captureErrorCode.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "AvEngineTestSupport.h"
#include "CaptureError.h"

using namespace avengine;
using avtest::Library;
using avtest::Session;

namespace {

/// A temporary working folder with its own avengine.ini, entered for the scope (the library
/// reads the file from the working folder at each room entry).
class ConfiguredFolder {
public:
    explicit ConfiguredFolder(const std::string& testPatternSection) {
        // mkdtemp replaces the XXXXXX in place, so `pattern` then names the created folder; on
        // failure `path` is empty and `entered` ends false.
        char pattern[] = "/tmp/avengine-plug-XXXXXX";
        path = mkdtemp(pattern) ? pattern : "";
        char current[PATH_MAX];
        if (getcwd(current, sizeof current)) {
            // The previous folder is remembered so the destructor can return there before deleting
            // this folder.
            m_previous = current;
        }
        // The caller's text is appended to the [test_pattern] section, which is the last section
        // in the file.
        std::ofstream(path + "/avengine.ini")
            << "[room]\ntransport = local\n[media]\npublish = off\n[test_pattern]\n"
            << testPatternSection;
        // Tests assert `entered` before creating a Library, so the room entry reads this folder's
        // file.
        entered = !path.empty() && chdir(path.c_str()) == 0;
    }
    ~ConfiguredFolder() {
        if (!m_previous.empty()) {
            (void)!chdir(m_previous.c_str());
        }
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
    bool entered = false;

private:
    std::string m_previous;
};

/// Keeps copies of the pictures a preview callback receives.
struct Pictures {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::vector<uint8_t>> pixels;

    static void onFrame(const VideoFrame* frame, void* data) {
        auto* self = static_cast<Pictures*>(data);
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            // Copies the bytes, so each stored picture can still be compared after the callback
            // returns.
            self->pixels.emplace_back(frame->data, frame->data + frame->dataSize);
        }
        self->arrived.notify_all();
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return pixels.size();
    }
    bool waitFor(size_t wanted) {
        std::unique_lock<std::mutex> lock(mutex);
        // Counts every picture received so far, not only new ones, so callers add the number they
        // want to a saved count().
        return arrived.wait_for(lock, std::chrono::seconds(10),
                                [&] { return pixels.size() >= wanted; });
    }
    std::vector<uint8_t> at(size_t index) {
        std::lock_guard<std::mutex> lock(mutex);
        return pixels.at(index);
    }
};

void recordChange(AVDeviceMgr*, void* data) {
    static_cast<avtest::Recorder*>(data)->add("change");
}

bool waitForChangeAfter(avtest::Recorder& recorder, int before) {
    // Counts rather than searches, since any earlier "change" in the log would satisfy
    // waitForEvent at once.
    return recorder.waitFor([before](const std::vector<std::string>& events) {
        return std::count(events.begin(), events.end(), "change") > before;
    });
}

constexpr char kCamera[] = "test-pattern:0";

}  // namespace

TEST(AvEngineCameraPlug, AnUnpluggedCameraKeepsShowingItsLastPictureUntilClosed) {
    ConfiguredFolder folder("presence_file = camera-present\n");
    ASSERT_TRUE(folder.entered);
    const std::string presence = folder.path + "/camera-present";
    // Creating the file before the session makes the camera present when the room is entered.
    std::ofstream(presence).put('\n');
    // Declared before the session: the camera delivers to it until the session closes it.
    Pictures pictures;
    Library library;
    Session session(library, "alice", 75);
    AVVideoDeviceMgr* video = session.context->getVideoDeviceMgr();
    video->setDeviceOperationCallback(avtest::recordOperation, &session.recorder);
    video->setDeviceChangeCallback(recordChange, &session.recorder);
    auto* camera = static_cast<AVCameraDevice*>(video->getDeviceById(kCamera));
    ASSERT_NE(camera, nullptr);
    camera->setPreviewCallback(Pictures::onFrame, &pictures);
    ASSERT_EQ(video->selectInputDevice(kCamera, true), 0);
    ASSERT_TRUE(session.recorder.waitForEvent("open test-pattern:0 0"));
    ASSERT_TRUE(pictures.waitFor(2));
    // Two different pictures show that the pattern moves while the camera is plugged in.
    EXPECT_NE(pictures.at(0), pictures.at(1));

    // Unplugged: told without a listing; while open the camera is found only to be closed, and
    // it goes on delivering one and the same picture.
    ASSERT_TRUE(std::filesystem::remove(presence));
    ASSERT_TRUE(waitForChangeAfter(session.recorder, 0));
    // The same object comes back while the camera is open, so it can still be closed, yet no
    // listing includes it and reopening is refused.
    EXPECT_EQ(video->getDeviceById(kCamera), camera);
    EXPECT_EQ(avtest::listIds(video, kDeviceTypeCamera), std::vector<std::string>{});
    EXPECT_EQ(video->selectInputDevice(kCamera, true), kErrDeviceNotFound);
    EXPECT_TRUE(camera->isSelected());
    // The frozen picture is one the camera captured (it keeps one a second, not the very last).
    const size_t frozenFrom = pictures.count();
    ASSERT_TRUE(pictures.waitFor(frozenFrom + 3));
    for (size_t i = frozenFrom + 1; i < frozenFrom + 3; ++i) {
        // Each later picture must match the first frozen one.
        EXPECT_EQ(pictures.at(frozenFrom), pictures.at(i)) << "picture " << i;
    }
    bool captured = false;
    // Searches the pictures from before the unplug for the frozen one.
    for (size_t i = 0; i < frozenFrom; ++i) {
        captured = captured || pictures.at(i) == pictures.at(frozenFrom);
    }
    EXPECT_TRUE(captured);

    ASSERT_EQ(video->selectInputDevice(kCamera, false), 0);
    ASSERT_TRUE(session.recorder.waitForEvent("close test-pattern:0 0"));
    EXPECT_FALSE(camera->isSelected());
    // After the close, the unplugged camera is no longer found.
    EXPECT_EQ(video->getDeviceById(kCamera), nullptr);

    // Plugged in again: told, listed, and live again once opened.
    const int changes = session.recorder.count("change");
    // Recreating the file plugs the camera back in; the change count was taken first, so only this
    // change ends the wait.
    std::ofstream(presence).put('\n');
    ASSERT_TRUE(waitForChangeAfter(session.recorder, changes));
    // The device object from before is reused.
    EXPECT_EQ(video->getDeviceById(kCamera), camera);
    const size_t before = pictures.count();
    ASSERT_EQ(video->selectInputDevice(kCamera, true), 0);
    ASSERT_TRUE(pictures.waitFor(before + 2));
    EXPECT_NE(pictures.at(before), pictures.at(before + 1));
    // There are two opens in all: the refused select while unplugged added none.
    EXPECT_EQ(session.recorder.count("open test-pattern:0 0"), 2);
}

TEST(AvEngineCameraPlug, ACameraThatIsNotPresentAtTheEntryIsNotListed) {
    ConfiguredFolder folder("presence_file = camera-present\n");
    ASSERT_TRUE(folder.entered);
    Library library;
    Session session(library, "alice", 76);
    AVVideoDeviceMgr* video = session.context->getVideoDeviceMgr();
    // Without the presence file the camera is absent from the room entry on.
    EXPECT_EQ(video->getDeviceById(kCamera), nullptr);
    EXPECT_EQ(video->selectInputDevice(kCamera, true), kErrDeviceNotFound);
}

TEST(AvEngineCameraPlug, ACameraHeldByAnotherProgramAnswersBusy) {
    ConfiguredFolder folder("busy = on\n");
    ASSERT_TRUE(folder.entered);
    Library library;
    Session session(library, "alice", 77);
    AVVideoDeviceMgr* video = session.context->getVideoDeviceMgr();
    video->setDeviceOperationCallback(avtest::recordOperation, &session.recorder);
    ASSERT_EQ(video->selectInputDevice(kCamera, true), 0);
    // selectInputDevice accepts the request; the failure arrives only through the operation
    // callback, as a nonzero result.
    ASSERT_TRUE(session.recorder.waitForEvent("open test-pattern:0 1304"));
    EXPECT_FALSE(video->getDeviceById(kCamera)->isSelected());
    // A failed open leaves the camera unselected and not sending, and records no endpoint update
    // naming alice with that event id.
    EXPECT_FALSE(session.context->getVideoCtrl()->isCameraVideoSending());
    EXPECT_EQ(session.recorder.count("endpoints 3 alice"), 0);
}

namespace {
struct ErrnoCase {
    const char* name;
    int error;
    int result;
};
class V4l2CaptureError : public ::testing::TestWithParam<ErrnoCase> {};
}  // namespace

TEST_P(V4l2CaptureError, MapsTheFailureOfACamera) {
    // In this table EBUSY alone maps to kErrDeviceBusy; every other errno listed maps to
    // kErrDeviceFailed.
    EXPECT_EQ(devices::captureErrorCode(GetParam().error), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Table, V4l2CaptureError,
                         ::testing::Values(ErrnoCase{"Busy", EBUSY, kErrDeviceBusy},
                                           ErrnoCase{"NoDevice", ENODEV, kErrDeviceFailed},
                                           ErrnoCase{"Gone", ENOENT, kErrDeviceFailed},
                                           ErrnoCase{"Refused", EACCES, kErrDeviceFailed},
                                           ErrnoCase{"BadFormat", EINVAL, kErrDeviceFailed},
                                           ErrnoCase{"InputOutput", EIO, kErrDeviceFailed}),
                         [](const ::testing::TestParamInfo<ErrnoCase>& info) {
                             return info.param.name;
                         });
