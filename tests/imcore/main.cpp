#include <gtest/gtest.h>

#include "ImcoreTestSupport.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Start the server before the first test so that its start-up is not charged to one test,
    // and stop it (static destruction) after the library has shut down.
    imcoretest::xmppServer();
    return RUN_ALL_TESTS();
}
