/*
 * Turns session data (rooms, devices, question counters) into JsonCpp arrays and renders each one
 * as text through styledJson, which every builder ends with. Each builder starts a fresh array and
 * appends one object per input element in the container's iteration order, so an empty input gives
 * an empty array.
 */
#include "controller/JsonText.h"

#include "session/DeviceEntry.h"

QString styledJson(const Json::Value& value) {
    return QString::fromStdString(value.toStyledString());
}

QString roomsJson(const std::map<std::string, RoomRecord>& rooms) {
    Json::Value list(Json::arrayValue);
    for (const auto& entry : rooms) {
        const RoomRecord& room = entry.second;
        Json::Value item;
        item["roomID"] = room.roomId;
        item["title"] = room.title;
        item["state"] = room.state;
        item["pic"] = room.pic;
        item["channelName"] = room.channelName;
        list.append(item);
    }
    return styledJson(list);
}

QString deviceListJson(const std::vector<DeviceEntry>& devices) {
    Json::Value list(Json::arrayValue);
    for (const DeviceEntry& device : devices) {
        Json::Value item;
        item["device_id"] = device.id;
        item["name"] = device.name;
        list.append(item);
    }
    return styledJson(list);
}

QString questionStatusJson(int doneCount, int noneCount, int totalCount) {
    Json::Value status;
    status["answerdCount"] = doneCount;
    status["residualCount"] = noneCount;
    status["totalCount"] = totalCount;
    // The counters go out as an array of one object; for example, 3, 2 and 5 give [ {
    // "answerdCount": 3, "residualCount": 2, "totalCount": 5 } ].
    Json::Value list(Json::arrayValue);
    list.append(status);
    return styledJson(list);
}
