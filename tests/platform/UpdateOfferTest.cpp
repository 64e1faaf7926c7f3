// The stand-in offering a release from the folder that scripts/package writes.
#include "PlatformProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using vantrel::testsupport::httpGet;
using vantrel::testsupport::PlatformProcess;

namespace {

// The explicit length 19 keeps the NUL and 0xff bytes in the archive that is written and served
// back.
const std::string kArchive("PK\x03\x04 an archive \x00\xff", 19);
// 64 hex digits, the length of a SHA-256 digest in hex, that are not the digest of kArchive. A
// reply carrying them shows that the recorded value is served rather than one computed from the
// folder.
const std::string kDigest(64, 'a');

void writeFile(const fs::path& path, const std::string& bytes) {
    // A temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before any process starts.
    std::ofstream(path, std::ios::binary) << bytes;
}

class UpdateOfferTest : public ::testing::Test {
protected:
    // Builds the smallest folder the process accepts: one archive, its checksum file in the
    // two-space "digest  name" layout, and VERSION. mkdtemp replaces the XXXXXX in pattern, so
    // after the call pattern names the folder.
    void SetUp() override {
        char pattern[] = "/tmp/vantrel-offer-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        writeFile(m_folder / "vantrel-1.2.2.zip", kArchive);
        writeFile(m_folder / "vantrel-1.2.2.zip.sha256", kDigest + "  vantrel-1.2.2.zip\n");
        writeFile(m_folder / "VERSION", "1.2.2\n");
    }
    // Removes the whole folder together with whatever a case added to it.
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path m_folder;
};

TEST_F(UpdateOfferTest, TheVersionRecordNamesTheReleaseAndItsArchiveIsServed) {
    writeFile(m_folder / "NOTES", "修复若干问题\n");
    PlatformProcess platform("", false, {"--update-dir", m_folder.string()});
    ASSERT_TRUE(platform.running()) << platform.startError();

    const Json::Value data = platform.postJson("system/version", {{"type", "PC"}})["data"];
    EXPECT_EQ(data["versionCode"].asString(), "1.2.2");
    // NOTES was written with a trailing newline, and updateContent comes back without it.
    EXPECT_EQ(data["updateContent"].asString(), "修复若干问题");
    // The digest the release recorded, not one of what lies in the folder now.
    EXPECT_EQ(data["archiveSha256"].asString(), kDigest);
    EXPECT_EQ(data["uploadURL"].asString(), platform.baseUrl() + "download/vantrel-1.2.2.zip");
    const auto download = httpGet(data["uploadURL"].asString());
    EXPECT_EQ(download.status, 200);
    EXPECT_TRUE(download.body == kArchive);
}

// Each case breaks the valid SetUp folder in one way, and the process must then refuse to start.
struct BrokenFolder {
    const char* name;
    const char* remove;  // a file taken away, or ""
    const char* extra;   // a file added, or ""
    const char* sha256;  // replaces the checksum file's text when not null
};

class BrokenUpdateFolderTest : public UpdateOfferTest,
                               public ::testing::WithParamInterface<BrokenFolder> {};

TEST_P(BrokenUpdateFolderTest, StopsTheStart) {
    const BrokenFolder& broken = GetParam();
    // The first byte is tested because remove and extra are "" rather than null when unused.
    if (*broken.remove != '\0') {
        fs::remove(m_folder / broken.remove);
    }
    if (*broken.extra != '\0') {
        writeFile(m_folder / broken.extra, kArchive);
    }
    if (broken.sha256 != nullptr) {
        writeFile(m_folder / "vantrel-1.2.2.zip.sha256", broken.sha256);
    }
    PlatformProcess platform("", false, {"--update-dir", m_folder.string()});
    EXPECT_FALSE(platform.running());
}

INSTANTIATE_TEST_SUITE_P(
    UpdateOffer, BrokenUpdateFolderTest,
    ::testing::Values(BrokenFolder{"no_archive", "vantrel-1.2.2.zip", "", nullptr},
                      BrokenFolder{"two_archives", "", "vantrel-1.2.3.zip", nullptr},
                      BrokenFolder{"no_checksum", "vantrel-1.2.2.zip.sha256", "", nullptr},
                      BrokenFolder{"checksum_not_hex", "", "", "not a digest  vantrel-1.2.2.zip"},
                      BrokenFolder{"no_version", "VERSION", "", nullptr},
                      BrokenFolder{"unsafe_name", "vantrel-1.2.2.zip", "vantrel 1.2.2.zip",
                                   nullptr}),
    [](const ::testing::TestParamInfo<BrokenFolder>& info) {
        return std::string(info.param.name);
    });

}  // namespace
