// The shared INI cases (IniProfileCases.h) against this build's form of the profile adapter.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>

#include "IniProfileCases.h"
#include "platform/IniProfile.h"

namespace ini_cases {

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

}  // namespace ini_cases

namespace {

namespace fs = std::filesystem;

// A folder of its own per test, removed afterwards; the file in it is "config.ini".
class IniFolder {
public:
    IniFolder() {
        std::random_device random;
        m_folder = fs::temp_directory_path() / ("ini-profile-" + std::to_string(random()));
        fs::create_directories(m_folder);
    }
    ~IniFolder() {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    std::wstring path() const { return (m_folder / "config.ini").wstring(); }
    void write(const char* bytes) const {
        std::ofstream file(m_folder / "config.ini", std::ios::binary);
        file << bytes;
    }
    std::string read() const {
        std::ifstream file(m_folder / "config.ini", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    bool exists() const { return fs::exists(m_folder / "config.ini"); }

private:
    fs::path m_folder;
};

class IniReadTest : public ::testing::TestWithParam<ini_cases::ReadCase> {};

TEST_P(IniReadTest, AnswersAsTheWindowsProfileReaderDoes) {
    const ini_cases::ReadCase& c = GetParam();
    IniFolder folder;
    if (c.file != nullptr) {
        folder.write(c.file);
    }
    EXPECT_EQ(
        platform::readProfileString(c.section, c.key, c.defaultValue, c.bufferChars, folder.path()),
        c.expected);
    EXPECT_EQ(folder.exists(), c.file != nullptr) << "reading must not create the file";
}

INSTANTIATE_TEST_SUITE_P(Cases, IniReadTest, ::testing::ValuesIn(ini_cases::kReadCases),
                         [](const ::testing::TestParamInfo<ini_cases::ReadCase>& info) {
                             return info.param.name;
                         });

class IniWriteTest : public ::testing::TestWithParam<ini_cases::WriteCase> {};

TEST_P(IniWriteTest, ChangesOnlyTheKeyAndReadsBack) {
    const ini_cases::WriteCase& c = GetParam();
    IniFolder folder;
    if (c.before != nullptr) {
        folder.write(c.before);
    }
    ASSERT_TRUE(platform::writeProfileString(c.section, c.key, c.value, folder.path()));
    EXPECT_EQ(folder.read(), c.after);
    EXPECT_EQ(platform::readProfileString(c.section, c.key, L"unset", 260, folder.path()), c.value);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniWriteTest, ::testing::ValuesIn(ini_cases::kWriteCases),
                         [](const ::testing::TestParamInfo<ini_cases::WriteCase>& info) {
                             return info.param.name;
                         });

}  // namespace

namespace {

TEST(IniWrite, FailsWhereTheFileCannotBeWritten) {
    const std::wstring path =
        (fs::temp_directory_path() / "no-such-folder-for-ini" / "config.ini").wstring();
    EXPECT_FALSE(platform::writeProfileString(L"default", L"user", L"u", path));
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
