#pragma once

#include "media/EncodedPacket.h"
#include "media/FfmpegPointers.h"

namespace avengine::media {

/// Describes the encoder's pictures (H.264) or sound (AAC) to a muxer: the stream's codec
/// parameters with the parameter sets. The time base is left to the caller. False when out of
/// memory.
bool describeVideoStream(AVStream* stream, const VideoFormat& format);
bool describeAudioStream(AVStream* stream, const AudioFormat& format);

}  // namespace avengine::media
