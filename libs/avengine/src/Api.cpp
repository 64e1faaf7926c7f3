/*
 * Exposes the C entry points: creating a Context from a copied config, deleting it, switching
 * crash reports and returning the version string.
 */
#include "Context.h"
#include "CrashReport.h"
#include "avengine/avengine.h"

extern "C" {

AVENGINE_API avengine::AVContext* AVAPI_CreateContext(const avengine::AVContext::Config* config) {
    if (!config || config->identifier.empty()) {
        return nullptr;
    }
    return new avengine::Context(*config);
}

AVENGINE_API void AVAPI_DestroyContext(avengine::AVContext* context) {
    // The cast assumes every context came from AVAPI_CreateContext; deleting null does nothing.
    delete static_cast<avengine::Context*>(context);
}

AVENGINE_API void AVAPI_EnableCrashReport(bool enable) {
    avengine::setCrashReportEnabled(enable);
}

AVENGINE_API const char* AVAPI_GetVersion() {
    return AVENGINE_VERSION;
}
}
