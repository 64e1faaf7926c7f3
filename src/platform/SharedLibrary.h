#pragma once

#include <string>

namespace platform {

/// A library loaded at run time by absolute path (never through the search path, so a library
/// planted in the working directory or on the path is never picked up). Unloaded on destruction.
/// Not copyable; usable from any thread once loaded.
class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    /// Loads the library at `absolutePath`; false (with errorText()) when it is missing or broken,
    /// or when the path is not absolute.
    bool load(const std::string& absolutePath);
    bool isLoaded() const { return m_handle != nullptr; }
    /// The address of the exported symbol `name`, or null.
    void* symbol(const char* name) const;
    const std::string& errorText() const { return m_error; }

    /// Path of `fileStem` as a library file next to the running executable
    /// ("libavengine.so" on Linux, "avengine.dll" on Windows for the stem "avengine").
    static std::string pathNextToExecutable(const std::string& fileStem);

private:
    void* m_handle = nullptr;
    std::string m_error;
};

}  // namespace platform
