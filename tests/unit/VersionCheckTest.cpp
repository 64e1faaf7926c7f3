/*
 * Tests offersNewerVersion. It offers an update only when the record's versionCode text compares
 * greater byte by byte than the running version, and never for a missing field or a null reply. It
 * also tests archiveDigest, which reads the digest only when it is a string, and
 * versionRecordText, which prints the whole record as indented JSON.
 */
#include <gtest/gtest.h>
#include <json/reader.h>

#include "app/VersionCheck.h"

namespace {

struct VersionCase {
    const char* name;
    const char* record;
    bool offered;
};

class VersionCheckTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionCheckTest, ComparesTheVersionTextBytewise) {
    Json::Value record;
    // The parse result is ignored; "null" parses to a null value, which must not be offered.
    Json::Reader().parse(GetParam().record, record);
    EXPECT_EQ(offersNewerVersion(record), GetParam().offered);
}

// Compared as bytes, "1.10.0" is older than "1.2.x" because '1' sorts before '2' at the third
// byte.
INSTANTIATE_TEST_SUITE_P(
    Records, VersionCheckTest,
    ::testing::Values(VersionCase{"same", R"({"versionCode":"1.2.1"})", false},
                      VersionCase{"patch", R"({"versionCode":"1.2.2"})", true},
                      VersionCase{"minor", R"({"versionCode":"1.3"})", true},
                      VersionCase{"major", R"({"versionCode":"2.0"})", true},
                      VersionCase{"textuallyOlder", R"({"versionCode":"1.10.0"})", false},
                      VersionCase{"older", R"({"versionCode":"1.2.0"})", false},
                      VersionCase{"missing", R"({"updateContent":"x"})", false},
                      VersionCase{"nullReply", "null", false}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

TEST(VersionRecord, ArchiveDigestIsReadOnlyFromAText) {
    Json::Value record;
    EXPECT_EQ(archiveDigest(record), "");
    // An object under the key gives the empty text, the same as no key at all.
    record["archiveSha256"] = Json::Value(Json::objectValue);
    EXPECT_EQ(archiveDigest(record), "");
    record["archiveSha256"] = "ab12";
    EXPECT_EQ(archiveDigest(record), "ab12");
}

TEST(VersionRecordText, IsIndentedJsonOfTheWholeRecord) {
    Json::Value record;
    record["versionCode"] = "1.3";
    record["uploadURL"] = "http://127.0.0.1/a.zip";
    const QString text = versionRecordText(record);
    // A newline proves the text is indented, and the " : " spacing is how the styled JSON writer
    // separates keys from values.
    EXPECT_TRUE(text.contains("\n"));
    EXPECT_TRUE(text.contains("\"uploadURL\" : \"http://127.0.0.1/a.zip\""));
}

}  // namespace
