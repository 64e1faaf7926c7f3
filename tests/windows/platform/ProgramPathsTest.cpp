/*
 * Checks that program names get ".exe" added and that the executable's folder is the test
 * program's own. The folder must be in drive-letter form without a trailing backslash.
 */
#include <gtest/gtest.h>

#include "TestPaths.h"
#include "platform/ProgramPaths.h"

namespace {

TEST(ProgramPaths, ProgramsCarryTheExeExtension) {
    EXPECT_EQ(platform::programFileName("vantrel_pc"), "vantrel_pc.exe");
    EXPECT_EQ(platform::programFileName("vantrel-update"), "vantrel-update.exe");
}

TEST(ProgramPaths, ExecutableDirectoryIsTheProgramsFolder) {
    const std::string folder = platform::executableDirectory();
    EXPECT_EQ(folder, windows_test::toUtf8(windows_test::programFolder()));
    ASSERT_GE(folder.size(), 3u);
    // For "C:\tests", substr(1, 2) is ":\", a drive letter followed by its root.
    EXPECT_EQ(folder.substr(1, 2), ":\\") << folder;
    EXPECT_NE(folder.back(), '\\');
}

}  // namespace
