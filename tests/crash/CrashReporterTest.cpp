/*
 * Runs a copy of the crashing child program in a temporary folder of its own and checks the files
 * the crash reporter leaves beside it. These are a text report, a binary dump, and after a second
 * crash the first report kept in a ".rotate" copy. CrashFolder owns the folder and the
 * fork-and-exec. The parameterised suite walks the files in that order for each kind of crash, and
 * a second suite checks crashReportPath on executable names.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "CrashReportChecks.h"
#include "app/CrashReporter.h"

namespace fs = std::filesystem;

namespace {

// A missing file yields an empty string, which expectCrashReport's first assertion then rejects.
std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A copy of the crashing program in a folder of its own, since the report lands beside the
// executable and tests run in parallel.
class CrashFolder {
public:
    CrashFolder() {
        char pattern[] = "/tmp/crash_tests-XXXXXX";
        // mkdtemp fills in the X's of the pattern in place and creates the folder.
        m_folder = mkdtemp(pattern);
        // The copy is named vantrel_pc so that the report names below ("vantrel_pc.rpt" and its
        // ".dmp" and ".rotate" files) match.
        fs::copy_file(CRASH_CHILD_PATH, m_folder / "vantrel_pc");
    }
    ~CrashFolder() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        fs::remove_all(m_folder, ignored);
    }
    fs::path file(const char* name) const { return m_folder / name; }

    // Runs the program and returns the signal that ended it (0 when it exited normally).
    int crash(const char* how) const {
        const std::string program = (m_folder / "vantrel_pc").string();
        // The shell gets the program and the crash kind as $0 and $1, and its exec replaces it, so
        // waitpid sees the program's own end rather than the shell's.
        const pid_t child = fork();
        if (child == 0) {
            // Keep the system from writing a core file for crashes made on purpose, and, in a
            // sanitizer build, AddressSanitizer from taking the signals that the program's own
            // handler is there to report.
            execl("/bin/sh", "sh", "-c",
                  "ulimit -c 0; export ASAN_OPTIONS=\"$ASAN_OPTIONS:handle_segv=0:handle_sigfpe=0:"
                  "handle_abort=0:allow_user_segv_handler=1\"; exec \"$0\" \"$1\" 2>/dev/null",
                  program.c_str(), how, static_cast<char*>(nullptr));
            // Reached only if execl fails; the exit status 127 makes crash() return 0, which no
            // crash case expects.
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

private:
    fs::path m_folder;
};

struct CrashCase {
    const char* name;
    const char* how;
    int signalNumber;
    const char* signalLine;
    const char* function;
};

// Lets gtest print the case's name instead of the struct's raw bytes.
void PrintTo(const CrashCase& c, std::ostream* out) {
    *out << c.name;
}

class CrashReportTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashReportTest, LeavesAReportADumpAndThePreviousReport) {
    const CrashCase& c = GetParam();
    CrashFolder folder;

    // The child must end by the case's own signal, not by exiting.
    ASSERT_EQ(folder.crash(c.how), c.signalNumber);
    const std::string first = readFile(folder.file("vantrel_pc.rpt"));
    ASSERT_NO_FATAL_FAILURE(
        expectCrashReport(first, {"vantrel_pc", "/vantrel_pc+0x", c.signalLine, c.function}));
    // A single crash leaves no rotated copy.
    EXPECT_FALSE(fs::exists(folder.file("vantrel_pc.rpt.rotate")));

    const std::string dump = readFile(folder.file("vantrel_pc.rpt.dmp"));
    // The dump has a fixed 56-byte head: the magic at 0, the signal as 32 bits at 8, and the
    // register count at 48. Registers of 8 bytes each start at 56, followed by an 8-byte stack
    // length and the stack bytes. With 18 registers, for example, the length sits at 56 + 144 =
    // 200, and the file is 208 + stackBytes long.
    ASSERT_GE(dump.size(), 56u);
    EXPECT_EQ(dump.substr(0, 8), "VTRLDMP1");
    uint32_t signalNumber = 0;
    std::memcpy(&signalNumber, dump.data() + 8, sizeof(signalNumber));
    EXPECT_EQ(signalNumber, uint32_t(c.signalNumber));
    uint32_t registerCount = 0;
    std::memcpy(&registerCount, dump.data() + 48, sizeof(registerCount));
    const size_t countAt = 56 + registerCount * 8;
    ASSERT_GE(dump.size(), countAt + 8);
    uint64_t stackBytes = 0;
    std::memcpy(&stackBytes, dump.data() + countAt, sizeof(stackBytes));
    EXPECT_GT(stackBytes, 0u);
    // The file must end exactly where the stack bytes end.
    EXPECT_EQ(dump.size(), countAt + 8 + stackBytes);

    // A second crash keeps the first report in the ".rotate" copy.
    ASSERT_EQ(folder.crash(c.how), c.signalNumber);
    // The rotated copy holds the first report byte for byte.
    EXPECT_EQ(readFile(folder.file("vantrel_pc.rpt.rotate")), first);
    EXPECT_NE(readFile(folder.file("vantrel_pc.rpt")).find(c.signalLine), std::string::npos);
}

// Each cause line includes the signal's code name, and the lambda turns each case's name into its
// test name.
INSTANTIATE_TEST_SUITE_P(
    Crashes, CrashReportTest,
    ::testing::Values(CrashCase{"nullWrite", "null-write", SIGSEGV,
                                "Signal: 11 SIGSEGV code 1 SEGV_MAPERR", "crashByNullWrite"},
                      CrashCase{"abort", "abort", SIGABRT, "Signal: 6 SIGABRT code -6 SI_TKILL",
                                "crashByAbort"},
                      CrashCase{"divideByZero", "divide-by-zero", SIGFPE,
                                "Signal: 8 SIGFPE code 1 FPE_INTDIV", "crashByDivideByZero"}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

struct PathCase {
    const char* name;
    const char* executable;
    const char* report;
};

void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.name;
}

class CrashReportPathTest : public ::testing::TestWithParam<PathCase> {};

// Per the cases, the name is cut at its first dot and ".rpt" appended, while dots in folder names
// are ignored. A leading dot does not count as an extension, and an empty path maps to an empty
// path.
TEST_P(CrashReportPathTest, ReplacesTheExecutablesExtension) {
    EXPECT_EQ(crashReportPath(GetParam().executable), GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CrashReportPathTest,
    ::testing::Values(
        PathCase{"noExtension", "/opt/vantrel/vantrel_pc", "/opt/vantrel/vantrel_pc.rpt"},
        PathCase{"windowsName", "D:\\app\\vantrel_pc.exe", "D:\\app\\vantrel_pc.rpt"},
        PathCase{"dotInFolder", "/opt/vantrel.1.2/vantrel_pc", "/opt/vantrel.1.2/vantrel_pc.rpt"},
        PathCase{"dotInFolderAndName", "/home/a.b/vantrel_pc.exe", "/home/a.b/vantrel_pc.rpt"},
        PathCase{"firstDotOfName", "/opt/app/vantrel_pc.1.2.exe", "/opt/app/vantrel_pc.rpt"},
        PathCase{"hiddenName", "/opt/app/.vantrel", "/opt/app/.vantrel.rpt"},
        PathCase{"empty", "", ""}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

}  // namespace
