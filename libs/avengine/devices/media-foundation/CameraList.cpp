/*
 * Lists the video capture devices through Media Foundation. An attribute store asks
 * MFEnumDeviceSources for the video-capture source type, and each returned activation object gives
 * a symbolic link and a friendly name. describeMediaFoundationFailure formats a call and its
 * HRESULT for the error messages used by this file and by the camera reader.
 */
#include "CameraList.h"

#include <mfapi.h>
#include <mfidl.h>
#include <windows.h>
#include <wrl/client.h>

#include <cstdio>

#include "WideText.h"

namespace avengine::devices {

using Microsoft::WRL::ComPtr;

namespace {

std::wstring stringAttribute(IMFActivate& activate, const GUID& key) {
    WCHAR* value = nullptr;
    UINT32 length = 0;
    // GetAllocatedString allocates the text with the COM allocator. The length leaves out the
    // terminator, and the copy is freed right after it is made. On failure the result is empty,
    // which drops the camera when the key is the symbolic link.
    if (FAILED(activate.GetAllocatedString(key, &value, &length))) {
        return {};
    }
    std::wstring text(value, length);
    CoTaskMemFree(value);
    return text;
}

}  // namespace

std::string describeMediaFoundationFailure(const char* call, long result) {
    char text[96];
    // The cast prints the result as eight hex digits: "MFStartup" with 0x80004005 gives "MFStartup
    // answered 0x80004005". A longer text is cut to fit the 96-byte buffer.
    std::snprintf(text, sizeof text, "%s answered 0x%08lx", call,
                  static_cast<unsigned long>(result));
    return text;
}

std::vector<MediaFoundationCamera> listMediaFoundationCameras(std::string& failure) {
    failure.clear();
    ComPtr<IMFAttributes> attributes;
    HRESULT result = MFCreateAttributes(&attributes, 1);
    if (SUCCEEDED(result)) {
        result = attributes->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE,
                                     MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID);
    }
    IMFActivate** activates = nullptr;
    UINT32 count = 0;
    if (SUCCEEDED(result)) {
        result = MFEnumDeviceSources(attributes.Get(), &activates, &count);
    }
    // A failure at any of the three steps, including creating the attributes, is reported under
    // the MFEnumDeviceSources name.
    if (FAILED(result)) {
        failure = describeMediaFoundationFailure("MFEnumDeviceSources", result);
        return {};
    }
    std::vector<MediaFoundationCamera> cameras;
    for (UINT32 i = 0; i < count; ++i) {
        MediaFoundationCamera camera;
        camera.symbolicLink =
            stringAttribute(*activates[i], MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK);
        camera.name = utf8FromWide(
            stringAttribute(*activates[i], MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME).c_str());
        // A device without a symbolic link cannot be opened again, so it is not listed.
        if (!camera.symbolicLink.empty()) {
            cameras.push_back(std::move(camera));
        }
        // Every activation object is released, whether or not it was kept, and then the array that
        // holds them is freed.
        activates[i]->Release();
    }
    CoTaskMemFree(activates);
    return cameras;
}

}  // namespace avengine::devices
