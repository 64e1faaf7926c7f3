// clang-format off
#include <windows.h>
#include <mmdeviceapi.h>
#include <endpointvolume.h>
#include <devicetopology.h>
// clang-format on

#include "Utf8Text.h"
#include "platform/MicrophoneLevel.h"

namespace platform {
namespace {

// The name the audio driver gives the microphone's boost stage.
const wchar_t kBoostPartName[] = L"麦克风加强";

// Releases a COM pointer and nulls it, so a second call, or a call on a pointer never set, does
// nothing.
template <typename Interface>
void release(Interface*& pointer) {
    if (pointer != nullptr) {
        pointer->Release();
        pointer = nullptr;
    }
}

/// Depth-first search from `part` along its incoming connections for the boost part.
IAudioVolumeLevel* findBoost(IPart* part) {
    LPWSTR name = nullptr;
    // GetName allocates the name with the COM task allocator, so it is freed before either branch
    // continues.
    if (SUCCEEDED(part->GetName(&name)) && name != nullptr) {
        const bool isBoost = wcscmp(name, kBoostPartName) == 0;
        CoTaskMemFree(name);
        if (isBoost) {
            IAudioVolumeLevel* level = nullptr;
            // A boost part that cannot be activated ends this search with nullptr instead of
            // trying other branches.
            if (FAILED(part->Activate(CLSCTX_ALL, __uuidof(IAudioVolumeLevel),
                                      reinterpret_cast<void**>(&level)))) {
                return nullptr;
            }
            return level;
        }
    }
    IPartsList* incoming = nullptr;
    if (FAILED(part->EnumPartsIncoming(&incoming))) {
        return nullptr;
    }
    UINT count = 0;
    // A failed GetCount leaves count at 0, so the loop below is skipped.
    incoming->GetCount(&count);
    IAudioVolumeLevel* found = nullptr;
    // Stops at the first branch that yields a level. Each child is released once its subtree has
    // been searched; the found level's reference passes to the caller.
    for (UINT index = 0; index < count && found == nullptr; ++index) {
        IPart* next = nullptr;
        if (SUCCEEDED(incoming->GetPart(index, &next))) {
            found = findBoost(next);
            release(next);
        }
    }
    release(incoming);
    return found;
}

class CoreAudioMicrophoneLevel final : public MicrophoneLevel {
public:
    // Goes from device to volume interface to topology. Each failed step leaves its member null,
    // so hasVolume and hasBoost report what was obtained and the setters then return false.
    explicit CoreAudioMicrophoneLevel(const std::string& deviceId) {
        // The object lives on whichever thread made it (the live polling has its own), and COM
        // must be initialised there; a thread that already chose its apartment keeps it.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        m_comInitialised = SUCCEEDED(com);
        if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                    __uuidof(IMMDeviceEnumerator),
                                    reinterpret_cast<void**>(&m_enumerator)))) {
            return;
        }
        IMMDevice* device = nullptr;
        const std::wstring id = wideFromUtf8(deviceId);
        // An unknown id means the default capture device, as the interface promises.
        if (deviceId.empty() || FAILED(m_enumerator->GetDevice(id.c_str(), &device))) {
            // Reset so the fallback to the default endpoint starts from a null pointer.
            device = nullptr;
            if (FAILED(m_enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, &device))) {
                return;
            }
        }
        if (FAILED(device->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_ALL, nullptr,
                                    reinterpret_cast<void**>(&m_volume)))) {
            m_volume = nullptr;
        }
        // The boost search starts at the part joined to the endpoint's connector 0 and walks
        // upstream through incoming parts.
        IDeviceTopology* topology = nullptr;
        IConnector* endpointConnector = nullptr;
        IConnector* deviceConnector = nullptr;
        IPart* part = nullptr;
        if (SUCCEEDED(device->Activate(__uuidof(IDeviceTopology), CLSCTX_ALL, nullptr,
                                       reinterpret_cast<void**>(&topology))) &&
            SUCCEEDED(topology->GetConnector(0, &endpointConnector)) &&
            SUCCEEDED(endpointConnector->GetConnectedTo(&deviceConnector)) &&
            SUCCEEDED(deviceConnector->QueryInterface(__uuidof(IPart),
                                                      reinterpret_cast<void**>(&part)))) {
            m_boost = findBoost(part);
        }
        // Releases whatever the && chain reached; pointers it never set are still null and are
        // skipped. m_boost keeps its own reference.
        release(part);
        release(deviceConnector);
        release(endpointConnector);
        release(topology);
        release(device);
    }
    ~CoreAudioMicrophoneLevel() override {
        release(m_boost);
        release(m_volume);
        release(m_enumerator);
        // CoUninitialize balances only a successful CoInitializeEx; S_FALSE counts as success, so
        // a thread already in the same apartment still gets its matching call.
        if (m_comInitialised) {
            CoUninitialize();
        }
    }

    bool hasVolume() const override { return m_volume != nullptr; }
    bool hasBoost() const override { return m_boost != nullptr; }

    // scalar is the endpoint's master level on the API's 0.0 to 1.0 scale; false means no volume
    // interface or a rejected call.
    bool setVolumeScalar(float scalar) override {
        return m_volume != nullptr &&
               SUCCEEDED(m_volume->SetMasterVolumeLevelScalar(scalar, nullptr));
    }

    bool setBoostDecibels(float decibels) override {
        // Applies the same decibel level to every channel of the boost stage.
        return m_boost != nullptr && SUCCEEDED(m_boost->SetLevelUniform(decibels, nullptr));
    }

private:
    IMMDeviceEnumerator* m_enumerator = nullptr;
    IAudioEndpointVolume* m_volume = nullptr;
    IAudioVolumeLevel* m_boost = nullptr;
    // True only when this object's CoInitializeEx succeeded, so the destructor undoes exactly that
    // call.
    bool m_comInitialised = false;
};

}  // namespace

// The result may hold neither interface; callers check hasVolume and hasBoost before relying on
// the setters.
std::unique_ptr<MicrophoneLevel> MicrophoneLevel::forDevice(const std::string& deviceId) {
    return std::make_unique<CoreAudioMicrophoneLevel>(deviceId);
}

}  // namespace platform
