#include <gtest/gtest.h>
#include <QGuiApplication>
#include <cstdio>

#include "AvWrapperSupport.h"
#include "XvfbServer.h"

// The desktop capture needs a display of its own; the video items need a GUI application, and the
// library's results are delivered through its event loop.
int main(int argc, char** argv) {
    avtest::XvfbServer xvfb;
    if (xvfb.display.empty()) {
        std::fprintf(stderr, "av_wrapper_tests: Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", xvfb.display.c_str());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
