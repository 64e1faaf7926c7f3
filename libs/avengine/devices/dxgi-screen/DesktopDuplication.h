#pragma once

#include <d3d11.h>
#include <dxgi1_2.h>
#include <windows.h>
#include <wrl/client.h>

#include <memory>
#include <string>

#include "BgrCanvas.h"

namespace avengine::devices {

/// The pictures of one monitor through DXGI desktop duplication: a Direct3D 11 device on the
/// monitor's adapter, the output's duplication and a staging texture the frames are copied
/// into and read from. Used by one thread at a time (the capture thread that opened it).
class DesktopDuplication {
public:
    enum class Result {
        Taken,
        /// The duplication is gone (a mode change, another desktop): open it again.
        Lost,
        Failed,
    };

    /// Duplicates the output that shows `monitor`. Null when that cannot be done, with
    /// `failure` naming the call and its result ("DuplicateOutput answered 0x80004001").
    static std::unique_ptr<DesktopDuplication> open(HMONITOR monitor, std::string& failure);

    /// The monitor's picture now (the last one when nothing changed since) into canvas.
    Result take(BgrCanvas& canvas);

private:
    DesktopDuplication(Microsoft::WRL::ComPtr<ID3D11Device> device,
                       Microsoft::WRL::ComPtr<ID3D11DeviceContext> context,
                       Microsoft::WRL::ComPtr<IDXGIOutputDuplication> duplication);
    /// Copies the acquired frame into the staging texture, made at the frame's size.
    bool copyFrame(IDXGIResource* resource);
    bool readStaging(BgrCanvas& canvas);

    Microsoft::WRL::ComPtr<ID3D11Device> m_device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> m_context;
    Microsoft::WRL::ComPtr<IDXGIOutputDuplication> m_duplication;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> m_staging;
};

/// "<call> answered 0x<result>", for the log and for skipped tests.
std::string describeFailure(const char* call, HRESULT result);

}  // namespace avengine::devices
