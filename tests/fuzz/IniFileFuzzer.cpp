// The INI files the programs read: the bytes are a whole file. The client's profile reader looks
// up a few keys (with every buffer size up to a small one), then sets a key and must read back
// exactly what it wrote while keeping the file readable; the audio/video library's own reader
// loads the same file over its defaults.
#include <fuzzer/FuzzedDataProvider.h>

#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/LibraryConfig.h"
#include "platform/IniProfile.h"

namespace {

struct Harness {
    QTemporaryDir dir;
    std::string path = (dir.path() + "/config.ini").toStdString();
    std::wstring widePath = dir.path().toStdWString() + L"/config.ini";
};

Harness& harness() {
    static Harness instance;
    return instance;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Harness& h = harness();
    FuzzedDataProvider input(data, size);
    const std::size_t bufferChars = input.ConsumeIntegralInRange<std::size_t>(0, 40);
    const std::string contents = input.ConsumeRemainingBytesAsString();
    if (!writeFile(h.path, contents)) {
        return 0;
    }

    avengine::LibraryConfig config;
    (void)config.load(h.path);

    for (const wchar_t* section : {L"setting", L"room", L"xmpp", L""}) {
        for (const wchar_t* key : {L"user", L"camera", L"transport", L"port", L""}) {
            const std::wstring value =
                platform::readProfileString(section, key, L"default", bufferChars, h.widePath);
            if (bufferChars > 0 && value.size() > bufferChars - 1) {
                std::abort();  // the value must fit the caller's buffer
            }
        }
    }

    // A key the client writes must read back as written, whatever the file held around it.
    const std::wstring written = L"13900000001";
    if (!platform::writeProfileString(L"setting", L"user", written, h.widePath)) {
        return 0;
    }
    if (platform::readProfileString(L"setting", L"user", L"", 64, h.widePath) != written) {
        std::abort();
    }
    return 0;
}
