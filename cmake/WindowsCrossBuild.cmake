# The Windows cross build (scripts/build-windows): the pieces of the client that need neither Qt
# nor libcurl nor FFmpeg, which have no Windows build here, compiled with mingw-w64 and tested
# under Wine. A native build on Windows builds the whole client instead (README, "Building for
# Windows").
enable_testing()
find_package(Threads REQUIRED)

# Every program links its C and C++ run-times statically, so that Wine runs it without the
# toolchain's DLLs on its path.
add_link_options(-static -static-libgcc -static-libstdc++)

# GoogleTest from the sources Debian's googletest package ships, built for the target.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(platform_win ${PROJECT_SOURCE_DIR}/src/platform/win)

# The Windows forms of the platform adapters that need no Qt; the Qt-facing functions of
# ProgramFiles.h and MessageBoxBackend.h are thin wrappers over the Qt-free cores built here.
add_library(vantrel_platform_win STATIC
    ${platform_win}/AnsiCodePage.cpp
    ${platform_win}/CaptureExclusion.cpp
    ${platform_win}/CoreAudioMicrophoneLevel.cpp
    ${platform_win}/ProgramPaths.cpp
    ${platform_win}/IniProfile.cpp
    ${platform_win}/SharedLibrary.cpp
    ${platform_win}/Utf8Text.cpp
    ${platform_win}/WideMessageBox.cpp)
target_include_directories(vantrel_platform_win PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vantrel_platform_win PUBLIC ole32 user32)

# The crash reporter: the unhandled-exception filter with its report and minidump writer, and
# the report path beside the executable. The structured-exception translation is Microsoft's
# compiler's alone (see src/platform/win/CMakeLists.txt).
add_library(vantrel_crash_win STATIC
    ${platform_win}/CrashHandler.cpp
    ${PROJECT_SOURCE_DIR}/src/app/CrashReporter.cpp)
target_include_directories(vantrel_crash_win PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vantrel_crash_win PUBLIC dbghelp version)

# The transport's wake event: a loopback socket pair, since select() on Windows takes sockets only.
add_library(vantrel_wake_event_win STATIC ${PROJECT_SOURCE_DIR}/src/webapi/win/WaitableEvent.cpp)
target_include_directories(vantrel_wake_event_win PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vantrel_wake_event_win PUBLIC ws2_32)

# The audio/video library with its Windows capture backends; what needs FFmpeg, libcurl or
# libstrophe is left out by its own build (libs/avengine/README.md, "The Windows build").
add_subdirectory(libs/avengine)

include(${PROJECT_SOURCE_DIR}/cmake/WineTests.cmake)
add_subdirectory(tests/windows)
