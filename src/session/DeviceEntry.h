#pragma once

#include <string>

/// A capture or playback device as offered to QML: the audio/video library's id and a UTF-8 name.
struct DeviceEntry {
    std::string id;
    std::string name;
    /// The sound server's default device of its kind as of the listing (at most one per kind);
    /// where the client falls back to when the device in use goes away.
    bool isDefault = false;
};
