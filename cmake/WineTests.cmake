# vantrel_add_wine_test(NAME name COMMAND target [args...] [LABELS label...] [PULSEAUDIO]
#                       [LOCALE name] [TIMEOUT seconds])
#
# Registers one ctest that runs the Windows executable `target` under Wine through
# tests/support/wine/run-under-wine.sh: the build's private Wine prefix (build-windows/wineprefix,
# made on first use), a private Xvfb, with PULSEAUDIO a private PulseAudio server with a null sink
# and a null source, and with LOCALE the Unix locale Wine derives the Windows locale and ANSI code
# page from (built privately, so the machine needs none installed). One ctest per executable, so
# that listing the tests needs no Wine at configure time; the program's own exit code decides.
set(VANTREL_WINE_RUNNER ${PROJECT_SOURCE_DIR}/tests/support/wine/run-under-wine.sh)

function(vantrel_add_wine_test)
    cmake_parse_arguments(PARSE_ARGV 0 wine "PULSEAUDIO" "NAME;LOCALE;TIMEOUT" "COMMAND;LABELS")
    if(NOT wine_NAME OR NOT wine_COMMAND)
        message(FATAL_ERROR "vantrel_add_wine_test needs NAME and COMMAND")
    endif()
    list(POP_FRONT wine_COMMAND target)
    set(runner_options --prefix ${CMAKE_BINARY_DIR}/wineprefix)
    if(wine_PULSEAUDIO)
        list(APPEND runner_options --pulseaudio)
    endif()
    if(wine_LOCALE)
        list(APPEND runner_options --locale ${wine_LOCALE} --locale-dir ${CMAKE_BINARY_DIR}/locale)
    endif()
    if(NOT wine_TIMEOUT)
        set(wine_TIMEOUT 180)
    endif()
    add_test(NAME ${wine_NAME}
        COMMAND ${VANTREL_WINE_RUNNER} ${runner_options} -- $<TARGET_FILE:${target}> ${wine_COMMAND})
    set_tests_properties(${wine_NAME} PROPERTIES
        LABELS "wine;${wine_LABELS}" TIMEOUT ${wine_TIMEOUT})
endfunction()
