# The editor's Windows build: the MinGW-w64 toolchain, and the Qt for Windows
# of scripts/windows/qt.sh and the libmagic of scripts/windows/libmagic.sh
# found under their own folders (THALORIM_QT_WINDOWS_DIR, THALORIM_LIBMAGIC_WINDOWS_DIR).
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
if(THALORIM_QT_WINDOWS_DIR)
  list(APPEND CMAKE_FIND_ROOT_PATH "${THALORIM_QT_WINDOWS_DIR}")
endif()
if(THALORIM_LIBMAGIC_WINDOWS_DIR)
  list(APPEND CMAKE_FIND_ROOT_PATH "${THALORIM_LIBMAGIC_WINDOWS_DIR}")
endif()
