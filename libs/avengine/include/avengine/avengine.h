#pragma once

// Public interface of the audio/video library. The library is loaded at run time; a client
// includes this header, resolves the four entry points below by name and reaches everything
// else through the abstract classes, so it needs no link-time dependency on the library.

#include "avengine/AVContext.h"
#include "avengine/AVControl.h"
#include "avengine/AVDevice.h"
#include "avengine/AVDeviceMgr.h"
#include "avengine/AVError.h"
#include "avengine/AVRoom.h"
#include "avengine/VideoFrame.h"

#if defined(_WIN32)
#define AVENGINE_API __declspec(dllexport)
#else
#define AVENGINE_API __attribute__((visibility("default")))
#endif

extern "C" {

/// Creates a context; null when config is null or its identifier is empty. The caller owns
/// the context and destroys it with AVAPI_DestroyContext.
AVENGINE_API avengine::AVContext* AVAPI_CreateContext(const avengine::AVContext::Config* config);

/// Exits the room if needed, stops every device and library thread and frees the context.
/// Must not be called from a library callback. Null is allowed.
AVENGINE_API void AVAPI_DestroyContext(avengine::AVContext* context);

/// When enabled, an exception escaping a client callback on a library thread is written to
/// standard error with the thread's name before the process aborts.
AVENGINE_API void AVAPI_EnableCrashReport(bool enable);

/// The library version as "major.minor.patch"; a static string.
AVENGINE_API const char* AVAPI_GetVersion();
}

namespace avengine {

/// Types of the entry points, for resolving them by name.
using CreateContextFn = AVContext* (*)(const AVContext::Config*);
using DestroyContextFn = void (*)(AVContext*);
using EnableCrashReportFn = void (*)(bool);
using GetVersionFn = const char* (*)();

inline constexpr const char kCreateContextName[] = "AVAPI_CreateContext";
inline constexpr const char kDestroyContextName[] = "AVAPI_DestroyContext";
inline constexpr const char kEnableCrashReportName[] = "AVAPI_EnableCrashReport";
inline constexpr const char kGetVersionName[] = "AVAPI_GetVersion";

}  // namespace avengine
