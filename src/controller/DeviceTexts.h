#pragma once

#include <string>

/// The kinds of device the teacher chooses in the live screen's menus.
enum class DeviceKind { Microphone, Speaker, Camera };

/// What the teacher is told about his devices (UTF-8, Chinese like the rest of the screens).
namespace device_texts {

/// "麦克风“<lost>”已断开，已改用“<replacement>”"; without a replacement, that none is left. A
/// camera keeps its last picture: "摄像头“<lost>”已断开，画面已暂停在最后一帧".
std::string lost(DeviceKind kind, const std::string& lostName, const std::string& replacementName);
/// "麦克风“<name>”已恢复".
std::string restored(DeviceKind kind, const std::string& name);
/// A device turned up while the one in use was gone with nothing to replace it:
/// "已改用麦克风“<name>”".
std::string nowUsing(DeviceKind kind, const std::string& name);
/// Why the camera `name` did not open: another program holding it (the library's 1304), or any
/// other code, named.
std::string cameraOpenFailed(const std::string& name, int code);

}  // namespace device_texts
