# PulseAudio microphones and speakers; left out on Windows (its audio is WASAPI's) and when
# libpulse is missing.
if(NOT WIN32)
    pkg_check_modules(AVENGINE_PULSE IMPORTED_TARGET libpulse)
endif()
if(AVENGINE_PULSE_FOUND)
    target_sources(avengine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PulseBackend.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PulseStream.cpp ${CMAKE_CURRENT_LIST_DIR}/PulseWatch.cpp)
    target_link_libraries(avengine PRIVATE PkgConfig::AVENGINE_PULSE)
    list(APPEND AVENGINE_BACKENDS createPulseBackend)
endif()
