#include <gtest/gtest.h>
#include <QGuiApplication>

// The controller uses the clipboard and the screens, so it needs a GUI application; the tests
// run it on the offscreen platform.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
