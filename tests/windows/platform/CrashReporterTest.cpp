// The Windows crash reporter, exercised by the same crashing child as on Linux
// (tests/crash/CrashChild.cpp), copied as vantrel_pc.exe into a folder of its own per test.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>

#include "CrashReportChecks.h"
#include "TestPaths.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class CrashFolder {
public:
    CrashFolder() {
        std::random_device random;
        m_folder = fs::temp_directory_path() / ("crash-tests-" + std::to_string(random()));
        fs::create_directories(m_folder);
        fs::copy_file(fs::path(windows_test::programFolder()) / "windows_crash_child.exe",
                      m_folder / "vantrel_pc.exe");
    }
    ~CrashFolder() {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    fs::path file(const char* name) const { return m_folder / name; }

    // Runs the program and returns its exit code: the exception code when it crashed.
    DWORD crash(const char* how) const {
        std::wstring command = L"\"" + (m_folder / "vantrel_pc.exe").wstring() + L"\" ";
        command += fs::path(how).wstring();
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            m_folder.wstring().c_str(), &startup, &process)) {
            return 0;
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return code;
    }

private:
    fs::path m_folder;
};

struct CrashCase {
    const char* name;
    const char* how;
    DWORD exceptionCode;
    const char* exceptionLine;
    const char* function;
};

void PrintTo(const CrashCase& c, std::ostream* out) {
    *out << c.name;
}

class CrashReportTest : public ::testing::TestWithParam<CrashCase> {};

// One crash per case (a crash under Wine takes seconds, mostly its minidump writer): the report
// of an earlier crash is put in place beforehand, and must be kept as the ".rotate" copy.
TEST_P(CrashReportTest, LeavesAReportAMinidumpAndThePreviousReport) {
    const CrashCase& c = GetParam();
    CrashFolder folder;
    const std::string previous = "Module List:\r\nthe report of the crash before\r\n";
    std::ofstream(folder.file("vantrel_pc.rpt"), std::ios::binary) << previous;

    ASSERT_EQ(folder.crash(c.how), c.exceptionCode);
    const std::string report = readFile(folder.file("vantrel_pc.rpt"));
    ASSERT_NO_FATAL_FAILURE(expectCrashReport(
        report, {"vantrel_pc.exe", "\\vantrel_pc.exe", c.exceptionLine, c.function}));
    EXPECT_NE(report.find("ntdll.dll\r\n\tBaseImage 0x"), std::string::npos) << report;
    EXPECT_NE(report.find("Processor Level: x64 family "), std::string::npos) << report;

    const std::string dump = readFile(folder.file("vantrel_pc.rpt.dmp"));
    ASSERT_GE(dump.size(), 32u);
    EXPECT_EQ(dump.substr(0, 4), "MDMP");

    EXPECT_EQ(readFile(folder.file("vantrel_pc.rpt.rotate")), previous);
}

INSTANTIATE_TEST_SUITE_P(
    Crashes, CrashReportTest,
    ::testing::Values(
        CrashCase{"nullWrite", "null-write", EXCEPTION_ACCESS_VIOLATION,
                  "Exception code: C0000005 ACCESS_VIOLATION", "crashByNullWrite"},
        CrashCase{"divideByZero", "divide-by-zero", EXCEPTION_INT_DIVIDE_BY_ZERO,
                  "Exception code: C0000094 INT_DIVIDE_BY_ZERO", "crashByDivideByZero"},
        CrashCase{"abort", "abort", 0xE0000AB0, "Exception code: E0000AB0 ABORT", "crashByAbort"}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

}  // namespace
