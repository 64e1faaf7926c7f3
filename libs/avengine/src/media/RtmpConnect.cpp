/*
 * Opens the publishing output of a context with a send-buffer option, then sorts a failure into
 * unreachable or refused, with text naming serverUrl.
 */
#include "media/RtmpConnect.h"

#include <cerrno>
#include <memory>

#include "avengine/AVError.h"

namespace avengine::media {

namespace {

/// True for the errors of a server that is not there, as opposed to one that answered.
bool isUnreachable(int error) {
    return error == AVERROR(ECONNREFUSED) || error == AVERROR(ENETUNREACH) ||
           error == AVERROR(EHOSTUNREACH) || error == AVERROR(ETIMEDOUT) || error == AVERROR_EXIT ||
           error == AVERROR(EADDRNOTAVAIL);
}

}  // namespace

int openRtmpPublishing(AVFormatContext* context, const std::string& url,
                       const std::string& serverUrl, std::string& errorText) {
    AVDictionary* rawOptions = nullptr;
    av_dict_set(&rawOptions, "send_buffer_size", std::to_string(kPublishSendBufferBytes).c_str(),
                0);
    std::unique_ptr<AVDictionary, DictionaryDeleter> options(rawOptions);
    // avio_open2 may leave unused entries in passed; taking them back gives the owner whatever
    // remains to free.
    AVDictionary* passed = options.release();
    const int opened = avio_open2(&context->pb, url.c_str(), AVIO_FLAG_WRITE,
                                  &context->interrupt_callback, &passed);
    options.reset(passed);
    if (opened >= 0) {
        return kOk;
    }
    // AVERROR_EXIT, from the interrupt callback, counts as unreachable.
    if (isUnreachable(opened)) {
        errorText = "media server " + serverUrl + " not reachable: " + ffmpegErrorText(opened);
        return kErrMediaServerUnreachable;
    }
    errorText = "media server " + serverUrl + " refused the stream: " + ffmpegErrorText(opened);
    return kErrMediaServerRefused;
}

}  // namespace avengine::media
