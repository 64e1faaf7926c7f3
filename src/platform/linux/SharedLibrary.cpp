/*
 * Wraps one dlopen handle. load opens an absolute path once, binding every symbol at once and
 * keeping them out of the global namespace; symbol looks names up through that handle; the
 * destructor closes it. A failed load leaves the handle null and stores the reason in m_error.
 * pathNextToExecutable builds a lib<stem>.so path beside the running program.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

#include "platform/ProgramPaths.h"

namespace platform {

SharedLibrary::~SharedLibrary() {
    if (m_handle != nullptr) {
        dlclose(m_handle);
    }
}

bool SharedLibrary::load(const std::string& absolutePath) {
    // A second load keeps the first library and reports success, even when the path differs.
    if (m_handle != nullptr) {
        return true;
    }
    // Only absolute paths are accepted, so dlopen never searches its library path; an empty string
    // fails here too.
    if (absolutePath.empty() || absolutePath.front() != '/') {
        m_error = "not an absolute path: " + absolutePath;
        return false;
    }
    m_handle = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) {
        const char* reason = dlerror();
        m_error = reason != nullptr ? reason : "cannot load " + absolutePath;
        return false;
    }
    return true;
}

void* SharedLibrary::symbol(const char* name) const {
    return m_handle != nullptr ? dlsym(m_handle, name) : nullptr;
}

// For stem "foo" the result is "<directory>/libfoo.so"; an empty directory would give
// "/libfoo.so".
std::string SharedLibrary::pathNextToExecutable(const std::string& fileStem) {
    return executableDirectory() + "/lib" + fileStem + ".so";
}

}  // namespace platform
