#pragma once

#include "PlatformProcess.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

/// Starts a fresh stand-in with the demo data for every test.
class PlatformTest : public ::testing::Test {
public:
    /// The salted login digest for the stand-in's default salt.
    static std::string digest(const std::string& password);

protected:
    void SetUp() override;

    vantrel::testsupport::PlatformProcess& platform() { return *m_platform; }

    /// Posts the fields to `route` and returns the parsed reply (null when unparsable).
    Json::Value call(const std::string& route, const vantrel::testsupport::FormPairs& fields);

    /// The demo teacher logs in; returns the reply's "data".
    Json::Value loginTeacher();

    /// A fresh broadcast in the demo's ended room 20003; returns the CreateLive "data".
    Json::Value createLiveInOverRoom();

    /// The room of `roomId` as the room list shows it to the teacher.
    Json::Value roomRecord(const std::string& roomId);

    std::unique_ptr<vantrel::testsupport::PlatformProcess> m_platform;
};
