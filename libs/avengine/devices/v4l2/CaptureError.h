#pragma once

#include <cerrno>

#include "avengine/AVError.h"

namespace avengine::devices {

/// The result for a camera whose open, format or stream-on failed with the errno `error`: a
/// device that another program is capturing from answers EBUSY; anything else is a failure.
inline int captureErrorCode(int error) {
    return error == EBUSY ? kErrDeviceBusy : kErrDeviceFailed;
}

}  // namespace avengine::devices
