# Cross-built for Windows on Linux: CTest runs each test program under Wine,
# through a wrapper that finds the Qt and MinGW DLLs and keeps a Wine prefix
# of the build's own, made at the first run.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(THALORIM_WINE wine REQUIRED)
  set(THALORIM_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
  set(THALORIM_WINE_DLL_DIRS "${THALORIM_QT_WINDOWS_DIR}/bin" ${THALORIM_MINGW_RUNTIME_DIRS})
  configure_file(${PROJECT_SOURCE_DIR}/tests/windows/wine_run.sh.in ${CMAKE_BINARY_DIR}/wine_run.sh @ONLY)
  set(CMAKE_CROSSCOMPILING_EMULATOR bash "${CMAKE_BINARY_DIR}/wine_run.sh")
endif()
