/*
 * Captures one monitor through DXGI desktop duplication. open finds the adapter and output that
 * show the monitor, makes a Direct3D 11 device on that adapter and duplicates the output. take
 * then acquires frames, copyFrame copies each one into a CPU-readable staging texture, and
 * readStaging maps that texture and converts its B8G8R8A8 pixels into the canvas. The staging
 * texture outlives the frames, so when nothing has changed the last picture is read from it again.
 */
#include "DesktopDuplication.h"

#include <cstdio>

namespace avengine::devices {

using Microsoft::WRL::ComPtr;

namespace {

/// The first frame of a new duplication may take a moment to come; later ticks do not wait.
constexpr UINT kFirstFrameWaitMs = 200;

/// The adapter and output that show `monitor`; false when no adapter lists it.
bool findOutput(HMONITOR monitor, ComPtr<IDXGIAdapter1>& adapter, ComPtr<IDXGIOutput>& output,
                std::string& failure) {
    ComPtr<IDXGIFactory1> factory;
    const HRESULT made = CreateDXGIFactory1(__uuidof(IDXGIFactory1), &factory);
    if (FAILED(made)) {
        failure = describeFailure("CreateDXGIFactory1", made);
        return false;
    }
    // ReleaseAndGetAddressOf drops the previous adapter or output before each enumeration; each
    // loop ends at the first index that does not answer S_OK, and on a match both out parameters
    // hold the adapter and output that were found.
    for (UINT a = 0; factory->EnumAdapters1(a, adapter.ReleaseAndGetAddressOf()) == S_OK; ++a) {
        for (UINT o = 0; adapter->EnumOutputs(o, output.ReleaseAndGetAddressOf()) == S_OK; ++o) {
            DXGI_OUTPUT_DESC description{};
            if (SUCCEEDED(output->GetDesc(&description)) && description.Monitor == monitor) {
                return true;
            }
        }
    }
    failure = "no DXGI adapter lists the monitor's output";
    return false;
}

}  // namespace

std::string describeFailure(const char* call, HRESULT result) {
    char text[96];
    // The HRESULT is printed as eight hex digits; a longer text is cut to fit the 96-byte buffer.
    std::snprintf(text, sizeof text, "%s answered 0x%08lx", call,
                  static_cast<unsigned long>(result));
    return text;
}

std::unique_ptr<DesktopDuplication> DesktopDuplication::open(HMONITOR monitor,
                                                             std::string& failure) {
    ComPtr<IDXGIAdapter1> adapter;
    ComPtr<IDXGIOutput> output;
    if (!findOutput(monitor, adapter, output, failure)) {
        return nullptr;
    }
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    // With an explicit adapter the driver type must be "unknown".
    HRESULT result = D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr,
                                       0, D3D11_SDK_VERSION, &device, nullptr, &context);
    if (FAILED(result)) {
        failure = describeFailure("D3D11CreateDevice", result);
        return nullptr;
    }
    ComPtr<IDXGIOutput1> output1;
    // DuplicateOutput belongs to IDXGIOutput1, so the output is queried for that interface first.
    result = output.As(&output1);
    if (FAILED(result)) {
        failure = describeFailure("QueryInterface(IDXGIOutput1)", result);
        return nullptr;
    }
    ComPtr<IDXGIOutputDuplication> duplication;
    result = output1->DuplicateOutput(device.Get(), &duplication);
    if (FAILED(result)) {
        failure = describeFailure("DuplicateOutput", result);
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it; open is the only way to make a
    // DesktopDuplication.
    return std::unique_ptr<DesktopDuplication>(
        new DesktopDuplication(std::move(device), std::move(context), std::move(duplication)));
}

DesktopDuplication::DesktopDuplication(ComPtr<ID3D11Device> device,
                                       ComPtr<ID3D11DeviceContext> context,
                                       ComPtr<IDXGIOutputDuplication> duplication)
    : m_device(std::move(device)),
      m_context(std::move(context)),
      m_duplication(std::move(duplication)) {}

DesktopDuplication::Result DesktopDuplication::take(BgrCanvas& canvas) {
    DXGI_OUTDUPL_FRAME_INFO info{};
    ComPtr<IDXGIResource> resource;
    const HRESULT acquired =
        m_duplication->AcquireNextFrame(m_staging ? 0 : kFirstFrameWaitMs, &info, &resource);
    // The caller is expected to drop this object and open a new one.
    if (acquired == DXGI_ERROR_ACCESS_LOST) {
        return Result::Lost;
    }
    if (acquired == DXGI_ERROR_WAIT_TIMEOUT) {
        // Nothing changed on the monitor: the staging texture still holds its picture.
        return m_staging && readStaging(canvas) ? Result::Taken : Result::Failed;
    }
    if (FAILED(acquired)) {
        return Result::Failed;
    }
    // The frame is released whether or not the copy worked, since it has to be released before the
    // next AcquireNextFrame.
    const bool copied = copyFrame(resource.Get());
    m_duplication->ReleaseFrame();
    return copied && readStaging(canvas) ? Result::Taken : Result::Failed;
}

bool DesktopDuplication::copyFrame(IDXGIResource* resource) {
    ComPtr<ID3D11Texture2D> frame;
    if (FAILED(resource->QueryInterface(__uuidof(ID3D11Texture2D), &frame))) {
        return false;
    }
    D3D11_TEXTURE2D_DESC description{};
    frame->GetDesc(&description);
    D3D11_TEXTURE2D_DESC current{};
    if (m_staging) {
        m_staging->GetDesc(&current);
    }
    // The staging texture is remade only when there is none yet or the frame's size changed, such
    // as after a resolution change.
    if (!m_staging || current.Width != description.Width || current.Height != description.Height) {
        // A texture the CPU reads must be a staging texture with no bind flags, one mip level, one
        // array slice and no multisampling; the other fields, the format among them, come from the
        // frame.
        D3D11_TEXTURE2D_DESC staging = description;
        staging.Usage = D3D11_USAGE_STAGING;
        staging.BindFlags = 0;
        staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        staging.MiscFlags = 0;
        staging.MipLevels = 1;
        staging.ArraySize = 1;
        staging.SampleDesc = {1, 0};
        if (FAILED(
                m_device->CreateTexture2D(&staging, nullptr, m_staging.ReleaseAndGetAddressOf()))) {
            return false;
        }
    }
    // CopyResource needs matching size and format, which holds because the staging texture was
    // made from this frame's description.
    m_context->CopyResource(m_staging.Get(), frame.Get());
    return true;
}

bool DesktopDuplication::readStaging(BgrCanvas& canvas) {
    D3D11_TEXTURE2D_DESC description{};
    m_staging->GetDesc(&description);
    // Duplication hands out B8G8R8A8 pictures.
    if (description.Format != DXGI_FORMAT_B8G8R8A8_UNORM) {
        return false;
    }
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(m_context->Map(m_staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) {
        return false;
    }
    // The row pitch is passed because mapped rows may be padded beyond Width × 4 bytes.
    canvas.fromFourBytePixels(static_cast<const uint8_t*>(mapped.pData),
                              static_cast<int>(description.Width),
                              static_cast<int>(description.Height),
                              static_cast<std::ptrdiff_t>(mapped.RowPitch), 0, 1, 2);
    // The mapped pointer is valid only until Unmap, so the canvas must be filled before this call.
    m_context->Unmap(m_staging.Get(), 0);
    return true;
}

}  // namespace avengine::devices
