# Sanitizer and fuzzing builds. Each adds its flags to every target of the tree (compile and
# link), so the client, the libraries, the stand-ins and the tests are instrumented alike.
#
#   -DVANTREL_SANITIZE=address,undefined   AddressSanitizer (with LeakSanitizer) and UBSan
#   -DVANTREL_SANITIZE=thread              ThreadSanitizer
#   -DVANTREL_FUZZ=ON                      libFuzzer targets of tests/fuzz (clang only); implies
#                                          address,undefined unless VANTREL_SANITIZE says otherwise
set(VANTREL_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined or thread")
option(VANTREL_FUZZ "Build the libFuzzer targets of tests/fuzz (needs clang)" OFF)

if(VANTREL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "VANTREL_FUZZ needs clang: configure with CC=clang CXX=clang++")
    endif()
    if(NOT VANTREL_SANITIZE)
        set(VANTREL_SANITIZE address,undefined)
    endif()
    # Coverage feedback for every object; only the fuzz targets link the fuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(VANTREL_SANITIZE)
    if(VANTREL_SANITIZE MATCHES "thread" AND VANTREL_SANITIZE MATCHES "address")
        message(FATAL_ERROR "VANTREL_SANITIZE: thread and address cannot be combined")
    endif()
    # -O1 -g1 (after the build type's -O2 -g, so they win): instrumented code compiles in about
    # half the time and still gives line numbers in every report, which is all these builds need.
    add_compile_options(-fsanitize=${VANTREL_SANITIZE} -fno-omit-frame-pointer -O1 -g1)
    add_link_options(-fsanitize=${VANTREL_SANITIZE})
    if(VANTREL_SANITIZE MATCHES "undefined")
        # A report of undefined behaviour aborts, so the test that provoked it fails.
        add_compile_options(-fno-sanitize-recover=all)
    endif()
    message(STATUS "sanitizers: ${VANTREL_SANITIZE}")
endif()
