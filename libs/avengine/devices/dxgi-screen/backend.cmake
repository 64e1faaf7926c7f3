# Desktop capture on Windows: DXGI desktop duplication, with GDI as the fallback where
# duplication is unavailable; left out elsewhere and when the DXGI and Direct3D 11 headers
# are missing.
if(WIN32)
    include(CheckIncludeFileCXX)
    check_include_file_cxx(dxgi1_2.h AVENGINE_HAVE_DXGI1_2)
    check_include_file_cxx(d3d11.h AVENGINE_HAVE_D3D11)
endif()
if(AVENGINE_HAVE_DXGI1_2 AND AVENGINE_HAVE_D3D11)
    target_sources(avengine PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/DesktopDuplication.cpp
        ${CMAKE_CURRENT_LIST_DIR}/DxgiScreenBackend.cpp
        ${CMAKE_CURRENT_LIST_DIR}/GdiScreenReader.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ScreenPicture.cpp
        ${CMAKE_CURRENT_LIST_DIR}/WinMonitorList.cpp
        ${CMAKE_CURRENT_LIST_DIR}/WinWindowList.cpp)
    target_link_libraries(avengine PRIVATE d3d11 dxgi gdi32 user32)
    list(APPEND AVENGINE_BACKENDS createDxgiScreenBackend)
endif()
