#pragma once

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "PlatformProcess.h"
#include "session/CUserInfo.h"
#include "webapi/CWebApi.h"

/// A web API client with its own session store and http.log in a temporary folder, pointed at a
/// platform stand-in with the demo data, started for each test on a free loopback port.
class WebApiFixture : public ::testing::Test {
protected:
    void SetUp() override;

    vantrel::testsupport::PlatformProcess& platform() const { return *m_platform; }

    /// Logs in as the demo teacher; fails the test when that does not work.
    void loginAsTeacher();
    /// The texts of the http.log entries, in order (without their time lines).
    std::vector<std::string> logEntries() const;
    std::string logText() const;
    /// The requests the stand-in received on `route`; the test fails unless there is exactly one.
    vantrel::testsupport::RecordedRequest onlyRequest(const std::string& route) const;
    /// Forces `fault` with an oversized body of exactly `bytes` bytes on `route`.
    void forceOversizedReply(const std::string& route, int bytes) const;

    static std::vector<std::string> names(const vantrel::testsupport::FormPairs& fields);

    QTemporaryDir m_dir;
    std::string m_logPath;
    std::unique_ptr<CUserInfo> m_session;
    std::unique_ptr<CWebApi> m_api;

private:
    std::unique_ptr<vantrel::testsupport::PlatformProcess> m_platform;
};

/// The demo teacher's password; tests never print it.
inline constexpr const char* kTeacherPhone = "13900000001";
inline constexpr const char* kTeacherPassword = "demo1234";
