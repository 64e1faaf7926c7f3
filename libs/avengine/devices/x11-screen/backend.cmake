# Desktop capture through XShm; left out when the X11 development files are missing.
find_package(X11)
if(X11_FOUND AND X11_Xext_FOUND)
    target_sources(avengine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/X11ScreenBackend.cpp)
    target_link_libraries(avengine PRIVATE X11::X11 X11::Xext)
    list(APPEND AVENGINE_BACKENDS createX11ScreenBackend)
endif()
