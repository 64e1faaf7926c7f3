/*
 * Checks that the platform process keeps its state in the data file it is started with. One run
 * creates a broadcast in room 20003, adds a question and logs the demo teacher in, then stops. A
 * second run on the same file must show the room, the question and a working login. The saved text
 * is also searched for what it must not hold. A second test shows that a data file with a wrongly
 * typed field keeps the process from starting, and TempDir gives each test its own folder.
 */
#include "PlatformFixture.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

using vantrel::testsupport::PlatformProcess;

namespace {

/// A private temporary folder, removed with its files.
class TempDir {
public:
    // mkdtemp replaces the XXXXXX in pattern in place, so on success the returned pointer names
    // the new folder.
    TempDir() {
        char pattern[] = "/tmp/vantrel-platform-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    // Removes the data file and its .tmp sibling before rmdir, because rmdir removes only an empty
    // folder.
    ~TempDir() {
        std::remove((m_path + "/data.json").c_str());
        std::remove((m_path + "/data.json.tmp").c_str());
        rmdir(m_path.c_str());
    }
    std::string file() const { return m_path + "/data.json"; }

private:
    std::string m_path;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST_F(PlatformTest, ChangesSurviveARestartWithTheDataFile) {
    TempDir dir;
    std::string liveId;
    {
        PlatformProcess first(dir.file(), true);
        ASSERT_TRUE(first.running()) << first.startError();
        // The broadcast id is kept outside the scope so the second run can be checked against it.
        liveId = first
                     .postJson("/live/pcCreateLive",
                               {{"roomId", "20003"}, {"userId", "10001"}})["data"]["liveId"]
                     .asString();
        ASSERT_FALSE(liveId.empty());
        first.injectQuestion(liveId, "70001", "张三", "新的问题");
        first.postJson("sign/pcLogin", {{"phone", "13900000001"}, {"pwd", digest("demo1234")}});
        // The scope ends here, so the first process has stopped before the file is read and before
        // a second process opens it.
        EXPECT_EQ(first.stop(), 0);
    }
    const std::string saved = readFile(dir.file());
    // Neither the plain password text nor the name userSign may appear anywhere in the saved file.
    EXPECT_EQ(saved.find("demo1234"), std::string::npos);
    EXPECT_EQ(saved.find("userSign"), std::string::npos);

    PlatformProcess second(dir.file(), true);
    ASSERT_TRUE(second.running()) << second.startError();
    bool found = false;
    const Json::Value rooms = second.postJson("/live/myLiveRoom", {{"userId", "10001"}});
    for (const Json::Value& room : rooms["data"]) {
        if (room["roomId"].asString() == "20003") {
            found = true;
            EXPECT_EQ(room["liveId"].asString(), liveId);
            // After the restart the room keeps the broadcast id and the state TEST that creating
            // the broadcast left, instead of its seeded OVER.
            EXPECT_EQ(room["state"].asString(), "TEST");
        }
    }
    EXPECT_TRUE(found);
    const Json::Value questions = second.postJson(
        "/live/askQueList", {{"liveId", liveId}, {"pageSize", "10"}, {"pageNumber", "1"}})["data"];
    ASSERT_EQ(questions["dataObject"].size(), 1u);
    EXPECT_EQ(questions["dataObject"][0]["content"].asString(), "新的问题");
    EXPECT_TRUE(second
                    .postJson("sign/pcLogin",
                              {{"phone", "13900000001"}, {"pwd", digest("demo1234")}})["success"]
                    .asBool());
}

TEST_F(PlatformTest, InvalidDataFileStopsTheStart) {
    TempDir dir;
    {
        // The inner scope closes and flushes the file before the process reads it; userId is
        // written as a number here.
        std::ofstream out(dir.file());
        out << "{\"users\": [{\"userId\": 5}]}";
    }
    PlatformProcess broken(dir.file());
    EXPECT_FALSE(broken.running());
}
