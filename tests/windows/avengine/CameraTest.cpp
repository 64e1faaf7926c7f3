// The Media Foundation backend: the cameras it finds are listed by the library before the test
// pattern and deliver BGR24 pictures. Where Media Foundation finds none (Wine has no camera
// source), the capture cannot be tried and the test skips with what Media Foundation answered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AvEngineTestSupport.h"
#include "CameraList.h"
#include "ComApartment.h"
#include "MediaFoundationStartup.h"
#include "PreviewFrames.h"
#include "WideText.h"

using namespace avengine;

namespace avtest {
namespace {

/// The symbolic links of the cameras Media Foundation lists, as the library's ids; skips the
/// test (through the returned reason) when it lists none.
std::vector<std::string> mediaFoundationCameraIds(std::string& none) {
    devices::ComApartment apartment;
    devices::MediaFoundationStartup startup;
    if (FAILED(startup.result())) {
        none = "Media Foundation does not start here: " +
               devices::describeMediaFoundationFailure("MFStartup", startup.result());
        return {};
    }
    std::string failure;
    std::vector<std::string> ids;
    for (const devices::MediaFoundationCamera& camera :
         devices::listMediaFoundationCameras(failure)) {
        ids.push_back("mf:" + devices::utf8FromWide(camera.symbolicLink.c_str()));
    }
    if (!failure.empty()) {
        none = "Media Foundation lists no cameras here: " + failure;
    } else if (ids.empty()) {
        none = "Media Foundation finds no camera here (MFEnumDeviceSources listed none)";
    }
    return ids;
}

TEST(MediaFoundationCameraTest, CamerasAreListedBeforeTheTestPatternAndDeliverBgrFrames) {
    std::string none;
    const std::vector<std::string> cameras = mediaFoundationCameraIds(none);
    Library library;
    Session session{library, "teacher"};
    ASSERT_NE(session.context, nullptr);
    AVVideoDeviceMgr* video = session.context->getVideoDeviceMgr();
    std::vector<std::string> expected = cameras;
    expected.push_back("test-pattern:0");
    EXPECT_EQ(listIds(video, kDeviceTypeCamera), expected);
    if (cameras.empty()) {
        GTEST_SKIP() << none;
    }
    video->setDeviceOperationCallback(recordOperation, &session.recorder);
    AVDevice* camera = video->getDeviceById(cameras.front());
    ASSERT_NE(camera, nullptr);
    PreviewFrames frames{kVideoSrcTypeCamera};
    ASSERT_EQ(
        static_cast<AVVideoDevice*>(camera)->setPreviewCallback(PreviewFrames::onFrame, &frames),
        0);
    ASSERT_EQ(video->selectInputDevice(cameras.front(), true), 0);
    ASSERT_TRUE(session.recorder.waitForEvent("open " + cameras.front() + " 0"));
    EXPECT_TRUE(frames.waitForMore(15));
    EXPECT_EQ(frames.malformed(), 0);
    ASSERT_EQ(video->selectInputDevice(cameras.front(), false), 0);
    static_cast<AVVideoDevice*>(camera)->setPreviewCallback(nullptr, nullptr);
}

}  // namespace
}  // namespace avtest
