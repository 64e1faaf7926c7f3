#pragma once

#include <string>

/// A capture or playback device as offered to QML: the audio/video library's id and a UTF-8 name.
struct DeviceEntry {
    std::string id;
    std::string name;
};
