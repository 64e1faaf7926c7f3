/*
 * Tests SharedLibrary: loading by absolute path only, error text when a load fails, symbol lookup,
 * and the library path built beside the executable.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "platform/SharedLibrary.h"

namespace {

TEST(SharedLibrary, RefusesARelativePathEvenWhenSuchAFileExists) {
    platform::SharedLibrary library;
    // The bare name is refused even though the system loader could find it, and the error text
    // names the absolute-path rule.
    EXPECT_FALSE(library.load("libm.so.6"));
    EXPECT_FALSE(library.isLoaded());
    EXPECT_NE(library.errorText().find("absolute"), std::string::npos);
}

TEST(SharedLibrary, LoadsByAbsolutePathAndFindsSymbols) {
    platform::SharedLibrary library;
    // This absolute path holds on x86_64 Debian-style layouts only.
    ASSERT_TRUE(library.load("/lib/x86_64-linux-gnu/libm.so.6")) << library.errorText();
    EXPECT_NE(library.symbol("cos"), nullptr);
    EXPECT_EQ(library.symbol("no_such_symbol_here"), nullptr);
}

TEST(SharedLibrary, MissingLibraryReportsWhy) {
    platform::SharedLibrary library;
    EXPECT_FALSE(library.load("/nonexistent/libavengine.so"));
    EXPECT_FALSE(library.errorText().empty());
    EXPECT_EQ(library.symbol("AVAPI_CreateContext"), nullptr);
}

TEST(SharedLibrary, LibraryPathIsNextToTheExecutable) {
    // The name avengine becomes libavengine.so in the application directory, which needs the
    // QCoreApplication created in main.
    EXPECT_EQ(platform::SharedLibrary::pathNextToExecutable("avengine"),
              QCoreApplication::applicationDirPath().toStdString() + "/libavengine.so");
}

}  // namespace
