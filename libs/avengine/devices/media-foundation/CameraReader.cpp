/*
 * Reads one camera on a thread of its own. open starts the thread and blocks on a promise until
 * run has joined COM, started Media Foundation and opened the device through openCamera, which
 * creates the source reader and uses chooseFormat to settle on 32-bit RGB of a known size. run
 * then reads samples in a loop and hands each one to deliver, which copies it into a BGR canvas
 * and calls the sink. The loop stops on a read failure, at the end of the stream, or once the
 * destructor sets the stop flag and joins the thread.
 */
#include "CameraReader.h"

#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <windows.h>
#include <wrl/client.h>

#include <cstdio>

#include "BgrCanvas.h"
#include "CameraList.h"
#include "ComApartment.h"
#include "CrashReport.h"
#include "MediaFoundationStartup.h"
#include "avengine/AVError.h"

namespace avengine::devices {

using Microsoft::WRL::ComPtr;

namespace {

/// The reader and the size of its pictures.
struct OpenCamera {
    ComPtr<IMFSourceReader> reader;
    UINT32 width = 0;
    UINT32 height = 0;
    /// Bytes from one row to the next; negative for pictures stored bottom up.
    LONG stride = 0;
};

/// Picks the native format of the requested size (else the first) and asks the reader for
/// 32-bit RGB; empty on success, else why not.
std::string chooseFormat(OpenCamera& camera, const CaptureSettings& settings) {
    const DWORD stream = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);
    ComPtr<IMFMediaType> chosen;
    ComPtr<IMFMediaType> native;
    // ReleaseAndGetAddressOf drops the previous type before each call. The loop ends at the first
    // index the reader does not have.
    for (DWORD i = 0;
         SUCCEEDED(camera.reader->GetNativeMediaType(stream, i, native.ReleaseAndGetAddressOf()));
         ++i) {
        UINT32 width = 0, height = 0;
        MFGetAttributeSize(native.Get(), MF_MT_FRAME_SIZE, &width, &height);
        // The first native type is always taken. Any later type of exactly the requested size
        // replaces it, so when several match, the last one wins. A requested width of 0 or less
        // keeps the first type.
        if (!chosen || (settings.width > 0 && static_cast<int>(width) == settings.width &&
                        static_cast<int>(height) == settings.height)) {
            chosen = native;
        }
    }
    if (!chosen) {
        return "the camera offers no video format";
    }
    // The native type is set first, so the size it fixes is the one the RGB conversion keeps.
    HRESULT result = camera.reader->SetCurrentMediaType(stream, nullptr, chosen.Get());
    if (FAILED(result)) {
        return describeMediaFoundationFailure("SetCurrentMediaType(native)", result);
    }
    ComPtr<IMFMediaType> rgb;
    result = MFCreateMediaType(&rgb);
    if (SUCCEEDED(result)) {
        // Only the major type and subtype are given, which leaves the size as the native type set
        // it.
        rgb->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        rgb->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB32);
        result = camera.reader->SetCurrentMediaType(stream, nullptr, rgb.Get());
    }
    if (FAILED(result)) {
        return describeMediaFoundationFailure("SetCurrentMediaType(RGB32)", result);
    }
    ComPtr<IMFMediaType> current;
    result = camera.reader->GetCurrentMediaType(stream, &current);
    if (FAILED(result)) {
        return describeMediaFoundationFailure("GetCurrentMediaType", result);
    }
    MFGetAttributeSize(current.Get(), MF_MT_FRAME_SIZE, &camera.width, &camera.height);
    // Uncompressed RGB is stored bottom up unless the format says otherwise.
    UINT32 stride = 0;
    // The attribute is stored as a UINT32 and cast back to LONG, so a negative stride comes out
    // negative. Without the attribute, 640 pixels wide gives -2560.
    camera.stride = SUCCEEDED(current->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride))
                        ? static_cast<LONG>(stride)
                        : -static_cast<LONG>(camera.width * 4);
    return camera.width > 0 && camera.height > 0 ? std::string()
                                                 : "the camera's format has no size";
}

/// Opens the device and its reader; 0 or the AVError code, with `failure` saying why.
int openCamera(const std::wstring& symbolicLink, const CaptureSettings& settings,
               OpenCamera& camera, std::string& failure) {
    ComPtr<IMFAttributes> attributes;
    HRESULT result = MFCreateAttributes(&attributes, 2);
    if (SUCCEEDED(result)) {
        attributes->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE,
                            MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID);
        attributes->SetString(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK,
                              symbolicLink.c_str());
    }
    ComPtr<IMFMediaSource> source;
    if (SUCCEEDED(result)) {
        result = MFCreateDeviceSource(attributes.Get(), &source);
    }
    if (FAILED(result)) {
        failure = describeMediaFoundationFailure("MFCreateDeviceSource", result);
        // A sharing violation means the device is held elsewhere, and it maps to kErrDeviceBusy.
        // Every other failure maps to kErrDeviceFailed.
        return result == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION) ? kErrDeviceBusy
                                                                     : kErrDeviceFailed;
    }
    ComPtr<IMFAttributes> readerAttributes;
    result = MFCreateAttributes(&readerAttributes, 1);
    if (SUCCEEDED(result)) {
        // Lets the reader convert the camera's YUV to RGB.
        readerAttributes->SetUINT32(MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING, TRUE);
        result = MFCreateSourceReaderFromMediaSource(source.Get(), readerAttributes.Get(),
                                                     &camera.reader);
    }
    if (FAILED(result)) {
        failure = describeMediaFoundationFailure("MFCreateSourceReaderFromMediaSource", result);
        return kErrDeviceFailed;
    }
    failure = chooseFormat(camera, settings);
    return failure.empty() ? kOk : kErrDeviceFailed;
}

/// Hands one sample on as BGR24; false when its buffer cannot be read.
bool deliver(IMFSample& sample, const OpenCamera& camera, BgrCanvas& canvas,
             const FrameSink& sink) {
    ComPtr<IMFMediaBuffer> buffer;
    if (FAILED(sample.ConvertToContiguousBuffer(&buffer))) {
        return false;
    }
    BYTE* data = nullptr;
    DWORD length = 0;
    if (FAILED(buffer->Lock(&data, nullptr, &length))) {
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(camera.width) * 4;
    // A buffer shorter than the full picture is not read, and deliver returns false. For 640 by
    // 480 that full picture is 2560 × 480 = 1,228,800 bytes.
    const bool whole = length >= rowBytes * camera.height;
    if (whole) {
        // A bottom-up picture starts at its last row in memory: at offset 2560 × 479 = 1,226,240
        // for 640 by 480. The negative stride then walks upward from there.
        const BYTE* top = camera.stride < 0 ? data + rowBytes * (camera.height - 1) : data;
        canvas.fromFourBytePixels(top, static_cast<int>(camera.width),
                                  static_cast<int>(camera.height), camera.stride, 0, 1, 2);
    }
    // The buffer is unlocked before the sink runs, so the sink reads the canvas's copy and not the
    // locked sample.
    buffer->Unlock();
    if (whole) {
        RawFrame frame{canvas.width(), canvas.height(), canvas.data(),
                       static_cast<uint32_t>(canvas.byteSize())};
        sink(frame);
    }
    return whole;
}

}  // namespace

std::unique_ptr<CameraReader> CameraReader::open(const std::wstring& symbolicLink,
                                                 const CaptureSettings& settings, FrameSink sink,
                                                 int& error, std::string& failure) {
    std::unique_ptr<CameraReader> reader(new CameraReader(symbolicLink, settings, std::move(sink)));
    std::future<Opening> opened = reader->m_opened.get_future();
    // The thread gets a raw pointer, while the unique_ptr keeps ownership. If the open fails, the
    // reader is destroyed on return, and its destructor joins the thread, which has already left
    // run.
    reader->m_thread = std::thread([raw = reader.get()] { raw->run(); });
    // Blocks until run has set the promise, on success or failure.
    const Opening opening = opened.get();
    error = opening.error;
    failure = opening.failure;
    return error == kOk ? std::move(reader) : nullptr;
}

CameraReader::CameraReader(std::wstring symbolicLink, const CaptureSettings& settings,
                           FrameSink sink)
    : m_symbolicLink(std::move(symbolicLink)), m_settings(settings), m_sink(std::move(sink)) {}

CameraReader::~CameraReader() {
    // The flag is read by the loop between samples. The join can wait up to one blocked
    // ReadSample.
    m_stopping = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CameraReader::run() {
    runGuarded("avengine-mf-camera", [this] {
        ComApartment apartment;
        MediaFoundationStartup startup;
        // Declared after the apartment and the startup guard, so the reader is released before
        // Media Foundation shuts down and before COM is left.
        OpenCamera camera;
        Opening opening;
        if (FAILED(startup.result())) {
            opening = {kErrDeviceFailed,
                       describeMediaFoundationFailure("MFStartup", startup.result())};
        } else {
            opening.error = openCamera(m_symbolicLink, m_settings, camera, opening.failure);
        }
        const bool opened = opening.error == kOk;
        // The promise is set on every path before the loop, because open stays blocked on it until
        // then.
        m_opened.set_value(std::move(opening));
        BgrCanvas canvas;
        // When opening failed, the loop never runs, and run returns, which releases everything set
        // up on this thread.
        while (opened && !m_stopping) {
            DWORD index = 0, flags = 0;
            LONGLONG time = 0;
            ComPtr<IMFSample> sample;
            const HRESULT result =
                camera.reader->ReadSample(static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM),
                                          0, &index, &flags, &time, &sample);
            if (FAILED(result) ||
                (flags & (MF_SOURCE_READERF_ERROR | MF_SOURCE_READERF_ENDOFSTREAM))) {
                std::fprintf(stderr, "avengine: media-foundation: the camera stopped: %s\n",
                             describeMediaFoundationFailure("ReadSample", result).c_str());
                return;
            }
            // The sample can be null when no picture came with the read. The stop flag is checked
            // again, so a sample that arrives during shutdown is not handed on.
            if (sample && !m_stopping && !deliver(*sample.Get(), camera, canvas, m_sink)) {
                std::fprintf(stderr, "avengine: media-foundation: a picture could not be read\n");
            }
        }
    });
}

}  // namespace avengine::devices
