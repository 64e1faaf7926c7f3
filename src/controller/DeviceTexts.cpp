/*
 * Builds the teacher's notices about devices as UTF-8 text, each from a kind word and the device
 * name in curly quotes; lost picks one of three endings, by kind and by whether a replacement name
 * is given, and cameraOpenFailed picks between a busy text and one that names the code.
 */
#include "controller/DeviceTexts.h"

#include <avengine/AVError.h>

namespace device_texts {
namespace {

const char* kindWord(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::Microphone:
            return "麦克风";
        case DeviceKind::Speaker:
            return "扬声器";
        case DeviceKind::Camera:
            // Camera breaks out so the return after the switch also covers any value outside the
            // three kinds.
            break;
    }
    return "摄像头";
}

std::string quoted(const std::string& name) {
    return "“" + name + "”";
}

}  // namespace

std::string lost(DeviceKind kind, const std::string& lostName, const std::string& replacementName) {
    const std::string head = kindWord(kind) + quoted(lostName) + "已断开，";
    if (kind == DeviceKind::Camera) {
        return head + "画面已暂停在最后一帧";
    }
    if (replacementName.empty()) {
        return head + "没有可改用的" + kindWord(kind);
    }
    return head + "已改用" + quoted(replacementName);
}

std::string restored(DeviceKind kind, const std::string& name) {
    return kindWord(kind) + quoted(name) + "已恢复";
}

std::string nowUsing(DeviceKind kind, const std::string& name) {
    return std::string("已改用") + kindWord(kind) + quoted(name);
}

std::string cameraOpenFailed(const std::string& name, int code) {
    // Only the library's busy code gets its own text; every other code is shown by number.
    if (code == avengine::kErrDeviceBusy) {
        return "摄像头" + quoted(name) + "正被其他程序占用，请关闭占用它的程序后重试";
    }
    return "摄像头" + quoted(name) + "打开失败（错误码 " + std::to_string(code) +
           "），请检查连接后重试";
}

}  // namespace device_texts
