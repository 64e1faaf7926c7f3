// The library as the client loads it on Linux: dlopen by absolute path.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "AvEngineTestSupport.h"

namespace avtest {

// RTLD_NOW resolves every symbol at load, so an incomplete library fails here. RTLD_LOCAL keeps
// the library's symbols out of the global namespace.
Library::Library() {
    m_handle = dlopen(AVENGINE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        ADD_FAILURE() << dlerror();
        return;
    }
    // dlsym gives null for a name it cannot find, so callers check the pointers before use.
    create =
        reinterpret_cast<avengine::CreateContextFn>(dlsym(m_handle, avengine::kCreateContextName));
    destroy = reinterpret_cast<avengine::DestroyContextFn>(
        dlsym(m_handle, avengine::kDestroyContextName));
    enableCrashReport = reinterpret_cast<avengine::EnableCrashReportFn>(
        dlsym(m_handle, avengine::kEnableCrashReportName));
    version = reinterpret_cast<avengine::GetVersionFn>(dlsym(m_handle, avengine::kGetVersionName));
}

Library::~Library() {
    // Only a library that was loaded is closed.
    if (m_handle) {
        dlclose(m_handle);
    }
}

}  // namespace avtest
