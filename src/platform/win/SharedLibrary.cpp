#include "platform/SharedLibrary.h"

#include <windows.h>

#include "Utf8Text.h"
#include "platform/ProgramPaths.h"

namespace platform {
namespace {

// Only a path that names its drive ("C:\...") or its server ("\\server\share\...") is absolute:
// "\folder\x.dll" depends on the current drive and "C:x.dll" on that drive's current folder.
bool isAbsolute(const std::wstring& path) {
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    const bool drive =
        path.size() >= 3 &&
        ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
        path[1] == L':' && separator(path[2]);
    const bool unc = path.size() >= 3 && separator(path[0]) && separator(path[1]);
    return drive || unc;
}

}  // namespace

SharedLibrary::~SharedLibrary() {
    if (m_handle != nullptr) {
        FreeLibrary(static_cast<HMODULE>(m_handle));
    }
}

bool SharedLibrary::load(const std::string& absolutePath) {
    if (m_handle != nullptr) {
        return true;
    }
    std::wstring path = wideFromUtf8(absolutePath);
    if (!isAbsolute(path)) {
        m_error = "not an absolute path: " + absolutePath;
        return false;
    }
    for (wchar_t& c : path) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    // The library's own dependencies are looked up in its folder first, then in the system's;
    // the working directory is never searched.
    m_handle = LoadLibraryExW(path.c_str(), nullptr,
                              LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (m_handle == nullptr) {
        m_error = "cannot load " + absolutePath + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

void* SharedLibrary::symbol(const char* name) const {
    return m_handle != nullptr
               ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_handle), name))
               : nullptr;
}

std::string SharedLibrary::pathNextToExecutable(const std::string& fileStem) {
    return executableDirectory() + "\\" + fileStem + ".dll";
}

}  // namespace platform
