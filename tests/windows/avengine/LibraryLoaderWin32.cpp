// The library as the client loads it on Windows: LoadLibraryW by absolute path, from the
// folder of the executable (the test's, here).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "AvEngineTestSupport.h"

namespace avtest {
namespace {

// Cuts the executable's full path after its last slash or backslash and appends name; the length
// GetModuleFileNameW returns sizes the string.
std::wstring besideExecutable(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // With no separator, npos + 1 wraps to 0 and the whole path is erased, leaving name alone.
    folder.erase(folder.find_last_of(L"\\/") + 1);
    return folder + name;
}

template <typename Function>
Function entryPoint(void* module, const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name)));
}

}  // namespace

Library::Library() {
    m_handle = LoadLibraryW(besideExecutable(L"avengine.dll").c_str());
    // On failure the test records the system error code and no entry point is looked up.
    if (!m_handle) {
        ADD_FAILURE() << "LoadLibraryW(avengine.dll) failed with " << GetLastError();
        return;
    }
    // GetProcAddress gives null for a name the module does not export.
    create = entryPoint<avengine::CreateContextFn>(m_handle, avengine::kCreateContextName);
    destroy = entryPoint<avengine::DestroyContextFn>(m_handle, avengine::kDestroyContextName);
    enableCrashReport =
        entryPoint<avengine::EnableCrashReportFn>(m_handle, avengine::kEnableCrashReportName);
    version = entryPoint<avengine::GetVersionFn>(m_handle, avengine::kGetVersionName);
}

Library::~Library() {
    if (m_handle) {
        FreeLibrary(static_cast<HMODULE>(m_handle));
    }
}

}  // namespace avtest
