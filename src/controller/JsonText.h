#pragma once

#include <QString>
#include <json/value.h>
#include <map>
#include <string>
#include <vector>

#include "session/RoomRecord.h"

struct DeviceEntry;

/// `value` as the indented, multi-line JSON text that QML parses (UTF-8 decoded).
QString styledJson(const Json::Value& value);

/// The room list for QML: one {"roomID", "title", "state", "pic", "channelName"} object per room,
/// in the map's order (ascending room id).
QString roomsJson(const std::map<std::string, RoomRecord>& rooms);

/// A device list for QML: {"device_id", "name"} objects in the library's order.
QString deviceListJson(const std::vector<DeviceEntry>& devices);

/// The question counters for QML, as an array of one object.
QString questionStatusJson(int doneCount, int noneCount, int totalCount);
