#include "platform/SharedLibrary.h"

#include <windows.h>

#include "platform/ProgramFiles.h"
#include <QDir>

namespace platform {

SharedLibrary::~SharedLibrary() {
    if (m_handle != nullptr) {
        FreeLibrary(static_cast<HMODULE>(m_handle));
    }
}

bool SharedLibrary::load(const std::string& absolutePath) {
    if (m_handle != nullptr) {
        return true;
    }
    const QString path = QString::fromStdString(absolutePath);
    if (!QDir::isAbsolutePath(path)) {
        m_error = "not an absolute path: " + absolutePath;
        return false;
    }
    m_handle = LoadLibraryExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()),
                              nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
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
