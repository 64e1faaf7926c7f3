/*
 * Parses the JSON text built by roomsJson, deviceListJson and questionStatusJson back with
 * JsonCpp, then checks its shape: arrays, member names, order and integer types.
 */
#include <gtest/gtest.h>
#include <json/reader.h>

#include "controller/JsonText.h"
#include "session/DeviceEntry.h"

namespace {

Json::Value parsed(const QString& text) {
    Json::Value value;
    // The parse result is not checked, so the shape assertions, such as isArray for the empty map,
    // are what catch text that does not parse into the expected form.
    Json::Reader().parse(text.toStdString(), value);
    return value;
}

TEST(JsonText, RoomsAreListedByRoomIdWithTheirFiveMembers) {
    // std::map orders by key, so room "10" comes first although "20" was inserted first; each room
    // yields only five members from its nine fields.
    std::map<std::string, RoomRecord> rooms;
    rooms["20"] = RoomRecord{"20", "L2", "C2", "OVER", "G2", "p2", "晚间复盘", "ch2", "9"};
    rooms["10"] = RoomRecord{"10", "L1", "C1", "LIVING", "G1", "p1", "早盘", "ch1", "8"};
    const Json::Value list = parsed(roomsJson(rooms));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["roomID"].asString(), "10");
    EXPECT_EQ(list[1]["title"].asString(), "晚间复盘");
    EXPECT_EQ(list[1]["state"].asString(), "OVER");
    EXPECT_EQ(list[0]["pic"].asString(), "p1");
    EXPECT_EQ(list[0]["channelName"].asString(), "ch1");
    EXPECT_EQ(list[0].size(), 5u);
}

TEST(JsonText, EmptyRoomMapIsAnEmptyArray) {
    const Json::Value list = parsed(roomsJson({}));
    EXPECT_TRUE(list.isArray());
    EXPECT_EQ(list.size(), 0u);
}

TEST(JsonText, DevicesKeepTheLibrarysOrder) {
    const Json::Value list = parsed(deviceListJson({{"b", "USB 麦克风"}, {"a", "Built-in"}}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["device_id"].asString(), "b");
    EXPECT_EQ(list[0]["name"].asString(), "USB 麦克风");
}

TEST(JsonText, QuestionStatusIsOneObjectOfIntegers) {
    const Json::Value list = parsed(questionStatusJson(3, 4, 7));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0]["answerdCount"].isInt());
    EXPECT_EQ(list[0]["answerdCount"].asInt(), 3);
    EXPECT_EQ(list[0]["residualCount"].asInt(), 4);
    EXPECT_EQ(list[0]["totalCount"].asInt(), 7);
}

}  // namespace
