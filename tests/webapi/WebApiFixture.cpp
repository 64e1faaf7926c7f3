/*
 * Shared setup and helpers for the web API tests. SetUp starts a new platform process, keeps the
 * session's config.ini and the client's http.log in a temporary folder, and points the client at
 * the platform. loginAsTeacher clears the recorded requests after logging in, so onlyRequest sees
 * only what the test itself sent. logEntries parses the log into its texts, and
 * forceOversizedReply posts a fault that makes the platform pad one route's reply.
 */
#include "WebApiFixture.h"

#include <QFile>
#include <QString>
#include <sstream>

using vantrel::testsupport::FormPairs;
using vantrel::testsupport::PlatformProcess;
using vantrel::testsupport::RecordedRequest;

void WebApiFixture::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    // A fresh stand-in per test: every test starts from the demo data, whatever others changed.
    m_platform = std::make_unique<PlatformProcess>();
    ASSERT_TRUE(m_platform->running()) << m_platform->startError();
    const QString dir = m_dir.path();
    m_session = std::make_unique<CUserInfo>(ConfigFile((dir + "/config.ini").toStdWString()));
    m_session->apiBaseUrl = m_platform->baseUrl();
    m_logPath = (dir + "/http.log").toStdString();
    m_api = std::make_unique<CWebApi>(m_logPath);
    m_api->SetSession(m_session.get());
}

void WebApiFixture::loginAsTeacher() {
    m_session->phone = kTeacherPhone;
    m_session->password = kTeacherPassword;
    ASSERT_TRUE(m_api->Login());
    // Without this the login request would count toward onlyRequest's check of exactly one
    // request.
    m_platform->clearRequests();
}

std::string WebApiFixture::logText() const {
    QFile file(QString::fromStdString(m_logPath));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::string();
    }
    return file.readAll().toStdString();
}

std::vector<std::string> WebApiFixture::logEntries() const {
    // Each entry: the ctime line, ":" and the text, then an empty line.
    std::vector<std::string> entries;
    std::istringstream lines(logText());
    std::string timeLine;
    std::string textLine;
    std::string emptyLine;
    // A trailing entry with fewer than three lines is dropped, not parsed.
    while (std::getline(lines, timeLine) && std::getline(lines, textLine) &&
           std::getline(lines, emptyLine)) {
        // A ctime line is 24 characters once its newline is gone.
        EXPECT_EQ(timeLine.size(), 24u) << timeLine;
        EXPECT_TRUE(emptyLine.empty());
        EXPECT_EQ(textLine.substr(0, 1), ":");
        entries.push_back(textLine.substr(1));
    }
    return entries;
}

RecordedRequest WebApiFixture::onlyRequest(const std::string& route) const {
    const std::vector<RecordedRequest> found = m_platform->requestsTo(route);
    EXPECT_EQ(found.size(), 1u) << route;
    // An empty result returns a default request so callers can read it safely; if several were
    // found, the first is used.
    return found.empty() ? RecordedRequest() : found.front();
}

void WebApiFixture::forceOversizedReply(const std::string& route, int bytes) const {
    Json::Value fault(Json::objectValue);
    fault["path"] = route;
    fault["body"] = "oversized";
    fault["oversizeBytes"] = bytes;
    // The platform answers the route with a valid reply padded to "oversizeBytes" bytes until the
    // faults are cleared.
    m_platform->adminPost("faults", fault);
}

std::vector<std::string> WebApiFixture::names(const FormPairs& fields) {
    std::vector<std::string> result;
    for (const auto& field : fields) {
        result.push_back(field.first);
    }
    return result;
}
