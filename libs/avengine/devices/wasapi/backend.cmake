# Microphones and speakers on Windows through WASAPI; left out elsewhere and when the Core
# Audio headers are missing.
if(WIN32)
    include(CheckIncludeFileCXX)
    check_include_file_cxx(mmdeviceapi.h AVENGINE_HAVE_MMDEVICEAPI)
    check_include_file_cxx(audioclient.h AVENGINE_HAVE_AUDIOCLIENT)
endif()
if(AVENGINE_HAVE_MMDEVICEAPI AND AVENGINE_HAVE_AUDIOCLIENT)
    target_sources(avengine PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/WasapiBackend.cpp
        ${CMAKE_CURRENT_LIST_DIR}/WasapiStream.cpp)
    target_link_libraries(avengine PRIVATE ole32 ksuser)
    list(APPEND AVENGINE_BACKENDS createWasapiBackend)
endif()
