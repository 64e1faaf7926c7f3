#include <gtest/gtest.h>

#include "PlatformImFixture.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The IM library's sessions end before the server they talk to.
    imcore::IMManager::get().Uninit();
    platformim::stopXmppServer();
    return result;
}
