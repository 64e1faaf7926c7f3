/*
 * Tests SharedLibrary's loading. Only absolute paths are accepted, symbols can be looked up,
 * failures leave error text, and the dependency must be taken from beside the library. The test
 * library sits with its dependency in "library" and alone in "lonely", while "planted" holds
 * another dependency copy. WorkingDirectory switches the current directory, and dependencyIdentity
 * reports which dependency copy answered.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "TestPaths.h"
#include "platform/SharedLibrary.h"

namespace {

using windows_test::programFolder;
using windows_test::toUtf8;

using DependencyIdentity = const char* (*)();

std::string libraryIn(const wchar_t* folder) {
    // The result is an absolute path under the program's folder, converted to UTF-8 because load
    // takes a std::string.
    return toUtf8(programFolder() + L"\\" + folder + L"\\vantrel_test_library.dll");
}

// Makes `folder` (under the program's) the working directory for the lifetime of the object.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const wchar_t* folder) {
        // The previous directory is saved so the destructor can restore it and later tests start
        // from the same place.
        GetCurrentDirectoryW(MAX_PATH, m_previous);
        SetCurrentDirectoryW((programFolder() + L"\\" + folder).c_str());
    }
    ~WorkingDirectory() { SetCurrentDirectoryW(m_previous); }

private:
    wchar_t m_previous[MAX_PATH];
};

/// What the loaded test library says of the dependency it was given; empty without its symbol.
std::string dependencyIdentity(platform::SharedLibrary& library) {
    const auto identity =
        reinterpret_cast<DependencyIdentity>(library.symbol("testLibraryDependencyIdentity"));
    // A missing symbol gives "" instead of a call through a null pointer, so the comparison fails
    // cleanly.
    return identity != nullptr ? identity() : "";
}

TEST(SharedLibrary, LoadsByAbsolutePathAndFindsSymbols) {
    platform::SharedLibrary library;
    ASSERT_TRUE(library.load(libraryIn(L"library"))) << library.errorText();
    EXPECT_EQ(dependencyIdentity(library), "next to the library");
    // An unknown name answers nullptr on a library that loaded.
    EXPECT_EQ(library.symbol("no_such_symbol_here"), nullptr);
}

TEST(SharedLibrary, TakesForwardSlashesInAnAbsolutePath) {
    std::string path = libraryIn(L"library");
    for (char& c : path) {
        // Every backslash is replaced, so the path uses forward slashes only.
        c = c == '\\' ? '/' : c;
    }
    platform::SharedLibrary library;
    EXPECT_TRUE(library.load(path)) << library.errorText();
}

TEST(SharedLibrary, NeverTakesADependencyPlantedInTheWorkingDirectory) {
    // The library alone in its folder: its dependency exists only in the working directory.
    const WorkingDirectory planted(L"planted");
    platform::SharedLibrary library;
    // The dependency exists only in the working directory. Loading must therefore fail unless the
    // working directory is searched.
    EXPECT_FALSE(library.load(libraryIn(L"lonely")))
        << "the dependency planted in the working directory was loaded";
    EXPECT_FALSE(library.errorText().empty());
}

TEST(SharedLibrary, PrefersTheDependencyNextToTheLibraryToThePlantedOne) {
    const WorkingDirectory planted(L"planted");
    platform::SharedLibrary library;
    ASSERT_TRUE(library.load(libraryIn(L"library"))) << library.errorText();
    // Both dependency copies can be reached here, and the identity must still be the one beside
    // the library.
    EXPECT_EQ(dependencyIdentity(library), "next to the library");
}

struct RefusedPath {
    const char* name;
    const char* path;
};

void PrintTo(const RefusedPath& c, std::ostream* out) {
    *out << c.name;
}

class SharedLibraryRefusal : public ::testing::TestWithParam<RefusedPath> {};

// Each of these names a file that exists once the working directory is the library's folder.
TEST_P(SharedLibraryRefusal, RefusesAPathThatIsNotAbsolute) {
    // With the library's folder as the working directory, each relative path names an existing
    // file. A failure must then come from the path not being absolute, and the error text must say
    // so.
    const WorkingDirectory libraryFolder(L"library");
    platform::SharedLibrary library;
    EXPECT_FALSE(library.load(GetParam().path));
    EXPECT_FALSE(library.isLoaded());
    EXPECT_NE(library.errorText().find("absolute"), std::string::npos) << library.errorText();
}

// "C:vantrel_test_library.dll" is relative to the current directory of drive C, so it counts as
// not absolute either.
INSTANTIATE_TEST_SUITE_P(
    Paths, SharedLibraryRefusal,
    ::testing::Values(RefusedPath{"bareName", "vantrel_test_library.dll"},
                      RefusedPath{"dotFolder", ".\\vantrel_test_library.dll"},
                      RefusedPath{"rootedWithoutDrive", "\\vantrel_test_library.dll"},
                      RefusedPath{"driveRelative", "C:vantrel_test_library.dll"},
                      RefusedPath{"empty", ""}),
    [](const ::testing::TestParamInfo<RefusedPath>& info) { return std::string(info.param.name); });

TEST(SharedLibrary, MissingLibraryReportsWhy) {
    platform::SharedLibrary library;
    // After a failed load, symbol lookups answer nullptr.
    EXPECT_FALSE(library.load(toUtf8(programFolder() + L"\\no-such-folder\\avengine.dll")));
    EXPECT_FALSE(library.errorText().empty());
    EXPECT_EQ(library.symbol("AVAPI_CreateContext"), nullptr);
}

TEST(SharedLibrary, LibraryPathIsNextToTheExecutable) {
    // The expected path is the program folder, a backslash, then the given name with ".dll" added.
    EXPECT_EQ(platform::SharedLibrary::pathNextToExecutable("avengine"),
              toUtf8(programFolder()) + "\\avengine.dll");
}

}  // namespace
