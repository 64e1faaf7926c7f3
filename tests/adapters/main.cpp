#include <gtest/gtest.h>
#include <QCoreApplication>

// Some of the client's code asks Qt for the application directory, which needs an application.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
