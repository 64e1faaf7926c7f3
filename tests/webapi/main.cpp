#include <gtest/gtest.h>
#include <QCoreApplication>

int main(int argc, char** argv) {
    // The client's Qt helpers (text codecs, application paths) expect an application object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
