# Cameras on Windows through Media Foundation; left out elsewhere and when its headers are
# missing (mfreadwrite.h compiles only after mfidl.h).
if(WIN32)
    include(CheckIncludeFiles)
    check_include_files("windows.h;mfapi.h;mfidl.h;mfreadwrite.h" AVENGINE_HAVE_MEDIA_FOUNDATION
        LANGUAGE CXX)
endif()
if(AVENGINE_HAVE_MEDIA_FOUNDATION)
    target_sources(avengine PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/CameraList.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CameraReader.cpp
        ${CMAKE_CURRENT_LIST_DIR}/MediaFoundationBackend.cpp)
    target_link_libraries(avengine PRIVATE mfplat mfreadwrite mf mfuuid ole32)
    list(APPEND AVENGINE_BACKENDS createMediaFoundationBackend)
endif()
