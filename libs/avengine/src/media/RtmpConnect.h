#pragma once

#include <string>

#include "media/FfmpegPointers.h"

namespace avengine::media {

/// The socket's send buffer of every publishing connection: about half a second of the largest
/// stream (2.5 Mbit/s) and several round trips of a far server. Kept small so that what the
/// link does not carry waits with the sender, where it can be dropped or counted, instead of in
/// the kernel (Linux holds up to twice this, its bookkeeping included).
constexpr int kPublishSendBufferBytes = 128 * 1024;

/// Opens the I/O of `context` (an FLV output context whose interrupt callback is set) as an RTMP
/// publishing connection to `url`: handshake, connect, and the publish command, which the media
/// server answers only after its on_publish hook. Returns 0 when the server accepted the stream,
/// kErrMediaServerUnreachable when nothing answered (connection refused, no route, no answer
/// before the interrupt callback gave up) or kErrMediaServerRefused when a server answered but
/// did not take the stream (its hook said no, or it does not speak RTMP); `errorText` then names
/// `serverUrl`, never `url`, which carries the key. Runs on the calling thread.
int openRtmpPublishing(AVFormatContext* context, const std::string& url,
                       const std::string& serverUrl, std::string& errorText);

}  // namespace avengine::media
