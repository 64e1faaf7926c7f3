// The device property keys need the COM declarations before them, and are defined in this
// file (initguid.h), since mingw-w64 has no library that holds them.
#include <mmdeviceapi.h>

#include <initguid.h>

#include <functiondiscoverykeys_devpkey.h>
#include <wrl/client.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Backend.h"
#include "ComApartment.h"
#include "WasapiStream.h"
#include "WideText.h"
#include "avengine/AVError.h"

namespace avengine::devices {
namespace {

using Microsoft::WRL::ComPtr;

constexpr char kCapturePrefix[] = "wasapi:capture:";
constexpr char kRenderPrefix[] = "wasapi:render:";

/// The endpoint's id, as COM hands it out (freed here).
std::string endpointId(IMMDevice& device) {
    LPWSTR id = nullptr;
    if (FAILED(device.GetId(&id))) {
        return {};
    }
    std::string converted = utf8FromWide(id);
    CoTaskMemFree(id);
    return converted;
}

std::string friendlyName(IMMDevice& device) {
    ComPtr<IPropertyStore> properties;
    if (FAILED(device.OpenPropertyStore(STGM_READ, &properties))) {
        return {};
    }
    PROPVARIANT value;
    PropVariantInit(&value);
    std::string name;
    if (SUCCEEDED(properties->GetValue(PKEY_Device_FriendlyName, &value)) &&
        value.vt == VT_LPWSTR) {
        name = utf8FromWide(value.pwszVal);
    }
    PropVariantClear(&value);
    return name;
}

/// The active endpoints of one direction: the default one first (marked), then the others in
/// the order the system lists them.
void listEndpoints(IMMDeviceEnumerator& enumerator, EDataFlow flow, const char* prefix,
                   DeviceKind kind, std::vector<DeviceEntry>& entries) {
    std::string defaultId;
    ComPtr<IMMDevice> defaultDevice;
    if (SUCCEEDED(enumerator.GetDefaultAudioEndpoint(flow, eConsole, &defaultDevice))) {
        defaultId = endpointId(*defaultDevice.Get());
    }
    ComPtr<IMMDeviceCollection> collection;
    UINT count = 0;
    if (FAILED(enumerator.EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, &collection)) ||
        FAILED(collection->GetCount(&count))) {
        return;
    }
    const size_t first = entries.size();
    for (UINT i = 0; i < count; ++i) {
        ComPtr<IMMDevice> device;
        if (FAILED(collection->Item(i, &device))) {
            continue;
        }
        DeviceEntry entry;
        const std::string id = endpointId(*device.Get());
        entry.id = prefix + id;
        entry.name = friendlyName(*device.Get());
        entry.kind = kind;
        entry.isDefault = !defaultId.empty() && id == defaultId;
        if (entry.isDefault) {
            entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(first), std::move(entry));
        } else {
            entries.push_back(std::move(entry));
        }
    }
}

/// The endpoint id behind a listed device of this kind; false for another backend's.
bool endpointOf(const DeviceEntry& device, DeviceKind kind, std::wstring& id) {
    const std::string prefix = kind == DeviceKind::Microphone ? kCapturePrefix : kRenderPrefix;
    if (device.kind != kind || device.id.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    id = wideFromUtf8(device.id.substr(prefix.size()));
    return !id.empty();
}

/// Microphones (capture endpoints) and speakers (render endpoints) of Windows' audio, in
/// shared mode. Every call joins COM's multithreaded apartment for its own duration; the
/// streams run on threads of their own.
class WasapiBackend final : public Backend {
public:
    const char* name() const override { return "wasapi"; }
    bool providesAudio() const override { return true; }

    std::vector<DeviceEntry> enumerate() override {
        ComApartment apartment;
        ComPtr<IMMDeviceEnumerator> enumerator;
        const HRESULT made = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                              __uuidof(IMMDeviceEnumerator),
                                              reinterpret_cast<void**>(enumerator.GetAddressOf()));
        if (FAILED(made)) {
            std::fprintf(
                stderr,
                "avengine: wasapi: no audio endpoints: CoCreateInstance(MMDeviceEnumerator) "
                "answered 0x%08lx\n",
                static_cast<unsigned long>(made));
            return {};
        }
        std::vector<DeviceEntry> entries;
        listEndpoints(*enumerator.Get(), eCapture, kCapturePrefix, DeviceKind::Microphone, entries);
        listEndpoints(*enumerator.Get(), eRender, kRenderPrefix, DeviceKind::Speaker, entries);
        return entries;
    }

    int openMicrophone(const DeviceEntry& device, SampleSink sink,
                       std::unique_ptr<Stream>& stream) override {
        std::wstring id;
        if (!endpointOf(device, DeviceKind::Microphone, id)) {
            return kErrDeviceNotSupported;
        }
        std::string failure;
        stream = WasapiStream::record(id, std::move(sink), failure);
        return report(device, failure);
    }

    int openSpeaker(const DeviceEntry& device, PlaybackMixer mixer,
                    std::unique_ptr<Stream>& stream) override {
        std::wstring id;
        if (!endpointOf(device, DeviceKind::Speaker, id)) {
            return kErrDeviceNotSupported;
        }
        std::string failure;
        stream = WasapiStream::play(id, std::move(mixer), failure);
        return report(device, failure);
    }

private:
    static int report(const DeviceEntry& device, const std::string& failure) {
        if (failure.empty()) {
            return kOk;
        }
        std::fprintf(stderr, "avengine: wasapi: %s could not be opened: %s\n", device.name.c_str(),
                     failure.c_str());
        return kErrDeviceFailed;
    }
};

}  // namespace

std::unique_ptr<Backend> createWasapiBackend(const BackendOptions&) {
    return std::make_unique<WasapiBackend>();
}

}  // namespace avengine::devices
