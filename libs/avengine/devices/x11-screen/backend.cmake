# Desktop capture through XShm, with RandR's monitors and XComposite's window pictures; left
# out on Windows and when the X11 development files or those of the two extensions are missing.
if(NOT WIN32)
    find_package(X11)
endif()
if(X11_FOUND AND X11_Xext_FOUND AND X11_Xrandr_FOUND AND X11_Xcomposite_FOUND)
    target_sources(avengine PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/DesktopComposer.cpp
        ${CMAKE_CURRENT_LIST_DIR}/DrawableReader.cpp
        ${CMAKE_CURRENT_LIST_DIR}/MonitorList.cpp
        ${CMAKE_CURRENT_LIST_DIR}/TargetPicture.cpp
        ${CMAKE_CURRENT_LIST_DIR}/WindowList.cpp
        ${CMAKE_CURRENT_LIST_DIR}/WindowPicture.cpp
        ${CMAKE_CURRENT_LIST_DIR}/X11ScreenBackend.cpp
        ${CMAKE_CURRENT_LIST_DIR}/XConnection.cpp)
    target_link_libraries(avengine PRIVATE X11::X11 X11::Xext X11::Xrandr X11::Xcomposite
        ${CMAKE_DL_LIBS})
    list(APPEND AVENGINE_BACKENDS createX11ScreenBackend)
endif()
