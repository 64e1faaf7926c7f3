// The ANSI code page of a Chinese Windows (936, GBK): what config.ini values pass through. The
// test runs under a Chinese locale (see CMakeLists.txt), from which Wine takes the code page.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>

#include "platform/AnsiCodePage.h"
#include "platform/IniProfile.h"

namespace {

namespace fs = std::filesystem;

// Every fixture derived from this one stops in SetUp under another code page, instead of comparing
// its bytes against GBK ones.
class ChineseCodePage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GetACP(), 936u) << "the test needs the Chinese ANSI code page (LANG=zh_CN)";
    }
};

struct Encoded {
    const char* name;
    const wchar_t* text;
    const char* gbk;
};

// gtest prints a case by its name, not by its raw text and bytes.
void PrintTo(const Encoded& c, std::ostream* out) {
    *out << c.name;
}

class AnsiRoundTrip : public ChineseCodePage, public ::testing::WithParamInterface<Encoded> {};

// Each case checks both directions on one text: wide to ANSI against the expected bytes, then back
// to wide against the original.
TEST_P(AnsiRoundTrip, EncodesAsGbkAndDecodesBack) {
    const Encoded& c = GetParam();
    const std::string ansi = platform::wideToAnsi(c.text);
    EXPECT_EQ(ansi, c.gbk);
    EXPECT_EQ(platform::ansiToWide(ansi), c.text);
}

// The name lambda turns each case's name into the instance name, so names must stay unique
// identifiers. The "empty" case checks that empty stays empty both ways.
INSTANTIATE_TEST_SUITE_P(
    Texts, AnsiRoundTrip,
    ::testing::Values(Encoded{"chinese", L"中文", "\xD6\xD0\xCE\xC4"},
                      Encoded{"microphoneName", L"麦克风 (USB)", "\xC2\xF3\xBF\xCB\xB7\xE7 (USB)"},
                      Encoded{"mixedWithDigits", L"上证指数 日K 3000",
                              "\xC9\xCF\xD6\xA4\xD6\xB8\xCA\xFD \xC8\xD5K 3000"},
                      Encoded{"asciiOnly", L"13900000001", "13900000001"},
                      Encoded{"empty", L"", ""}),
    [](const ::testing::TestParamInfo<Encoded>& info) { return std::string(info.param.name); });

TEST_F(ChineseCodePage, TextOutsideTheCodePageBecomesQuestionMarks) {
    // A character outside the code page becomes one '?', and the characters around it are kept.
    EXPECT_EQ(platform::wideToAnsi(L"A\u0E01B"), "A?B");  // a Thai letter has no GBK form
}

// The profile functions decode config.ini's bytes with the ANSI code page, and write with it.
class ChineseProfile : public ChineseCodePage {
protected:
    void SetUp() override {
        ChineseCodePage::SetUp();
        std::random_device random;
        // A random suffix gives each test a folder of its own.
        m_folder = fs::temp_directory_path() / ("ini-936-" + std::to_string(random()));
        fs::create_directories(m_folder);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    std::wstring path() const { return (m_folder / "config.ini").wstring(); }
    void write(const std::string& bytes) const {
        // Binary mode writes "\r\n" as given. Text mode on Windows would turn each '\n' into
        // "\r\n".
        std::ofstream(m_folder / "config.ini", std::ios::binary) << bytes;
    }
    // The file is read in binary mode, so the comparison sees the exact bytes the profile
    // functions wrote.
    std::string read() const {
        std::ifstream file(m_folder / "config.ini", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    fs::path m_folder;
};

TEST_F(ChineseProfile, ReadsAGbkValue) {
    write("[default]\r\nmic=\xC2\xF3\xBF\xCB\xB7\xE7 (USB)\r\n");
    const std::wstring value = platform::readProfileString(L"default", L"mic", L"", 260, path());
    EXPECT_EQ(value, L"麦克风 (USB)");
    // As the client's settings take it: back to the ANSI bytes the file holds.
    EXPECT_EQ(platform::wideToAnsi(value), "\xC2\xF3\xBF\xCB\xB7\xE7 (USB)");
}

TEST_F(ChineseProfile, WritesAGbkValueAndReadsItBack) {
    write("[default]\r\nuser=13900000001\r\n");
    ASSERT_TRUE(platform::writeProfileString(L"default", L"mic", L"麦克风 (USB)", path()));
    // The new key is expected after the existing one in the same section, with a CRLF ending, in
    // GBK bytes.
    EXPECT_EQ(read(), "[default]\r\nuser=13900000001\r\nmic=\xC2\xF3\xBF\xCB\xB7\xE7 (USB)\r\n");
    EXPECT_EQ(platform::readProfileString(L"default", L"mic", L"", 260, path()), L"麦克风 (USB)");
}

TEST_F(ChineseProfile, CutsAChineseValueByCharactersNotBytes) {
    write("[default]\r\nmic=\xC2\xF3\xBF\xCB\xB7\xE7 (USB)\r\n");
    // The test expects a limit of 3 to give two whole characters, so the value is cut by
    // characters and never mid-character.
    EXPECT_EQ(platform::readProfileString(L"default", L"mic", L"", 3, path()), L"麦克");
}

}  // namespace
