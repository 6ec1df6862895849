# The Windows build, cross-compiled with MinGW-w64 (scripts/windows.sh): the
# Qt for Windows it links and ships, MinGW's runtime DLLs, zlib linked in,
# and the test programs run under Wine.
set(THALORIM_QT_WINDOWS_DIR "" CACHE PATH "The Qt for Windows the program is linked with (its bin/ and plugins/)")
set(THALORIM_MINGW_RUNTIME_DIRS "/usr/lib/gcc/x86_64-w64-mingw32/12-posix;/usr/x86_64-w64-mingw32/lib"
    CACHE STRING "Where MinGW-w64's runtime DLLs are")
# One DLL fewer to ship.
set(ZLIB_USE_STATIC_LIBS ON)
if(CMAKE_CROSSCOMPILING)
  include(${CMAKE_CURRENT_LIST_DIR}/wine.cmake)
endif()
