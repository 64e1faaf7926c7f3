# Cameras through Video4Linux2; left out where the kernel headers are missing.
include(CheckIncludeFileCXX)
check_include_file_cxx(linux/videodev2.h AVENGINE_HAVE_VIDEODEV2)
if(AVENGINE_HAVE_VIDEODEV2)
    target_sources(avengine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/V4l2Backend.cpp)
    list(APPEND AVENGINE_BACKENDS createV4l2Backend)
endif()
