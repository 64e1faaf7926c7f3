#pragma once

#include <gtest/gtest.h>

#include <string>

/// What a crash report holds on either system, for one crash.
struct ExpectedReport {
    /// How the module list names the program ("vantrel_pc", "vantrel_pc.exe").
    const char* programModule;
    /// How a call-stack line names the program's module before the offset ("/vantrel_pc+0x").
    const char* programInFrame;
    /// The line naming the signal or exception.
    const char* causeLine;
    /// The function that crashed, which the call stack names.
    const char* function;
};

/// Checks that `report` starts with the module list naming the program, names the unhandled
/// exception and its cause, shows the registers, and has a call stack naming the crashing
/// function in the program's own module.
inline void expectCrashReport(const std::string& report, const ExpectedReport& expected) {
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.rfind("Module List:\r\n", 0), 0u) << report;
    EXPECT_NE(report.find(std::string(expected.programModule) + "\r\n\tBaseImage 0x"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Unhandled exception: "), std::string::npos);
    EXPECT_NE(report.find(expected.causeLine), std::string::npos) << report;
    EXPECT_NE(report.find("\nRegisters:\r\nRAX:"), std::string::npos);
    const size_t stack = report.find("Call stack:\r\n");
    ASSERT_NE(stack, std::string::npos) << report;
    const size_t frame = report.find(std::string("\t") + expected.function + "+0x", stack);
    ASSERT_NE(frame, std::string::npos) << report.substr(stack);
    const size_t lineStart = report.rfind('\n', frame) + 1;
    const std::string frameStart = report.substr(lineStart, frame - lineStart);
    EXPECT_NE(frameStart.find(expected.programInFrame), std::string::npos) << frameStart;
}
