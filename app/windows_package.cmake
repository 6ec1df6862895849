# The Windows program as Windows users take it: `cpack` in the build folder
# makes a portable zip and an NSIS installer of everything installed here:
# the program, libmagic's database, the Qt and MinGW runtime DLLs it loads,
# Qt's Windows platform and style plugins, and a README. scripts/windows.sh
# runs both.

install(TARGETS thalorim-editor RUNTIME DESTINATION .)
# libmagic's database, the program's own copy: found beside the program.
install(FILES ${THALORIM_MAGIC_DATABASE} DESTINATION .)
foreach(module Core Gui Widgets)
  install(FILES "${THALORIM_QT_WINDOWS_DIR}/bin/Qt6${module}.dll" DESTINATION .)
endforeach()
install(FILES "${THALORIM_QT_WINDOWS_DIR}/plugins/platforms/qwindows.dll" DESTINATION platforms)
install(FILES "${THALORIM_QT_WINDOWS_DIR}/plugins/styles/qwindowsvistastyle.dll" DESTINATION styles)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  find_file(THALORIM_RUNTIME_${dll} ${dll} PATHS ${THALORIM_MINGW_RUNTIME_DIRS} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT THALORIM_RUNTIME_${dll})
    message(FATAL_ERROR "MinGW-w64's ${dll} is not in ${THALORIM_MINGW_RUNTIME_DIRS}")
  endif()
  install(FILES "${THALORIM_RUNTIME_${dll}}" DESTINATION .)
endforeach()
install(FILES windows/README.txt DESTINATION .)

# The extensions "Open with" offers the editor for; it never becomes their
# default program, which stays the emulator's.
set(THALORIM_SAVE_STATE_EXTENSIONS .zst .zs1 .zs2 .zs3 .zs4 .zs5 .zs6 .zs7 .zs8 .zs9
    .000 .001 .002 .003 .004 .005 .006 .007 .008 .009 .frz .oops .undo
    .state .state1 .state2 .state3 .state4 .state5 .state6 .state7 .state8 .state9
    .bs1 .bs2 .bs3 .bs4 .bs5 .bs6 .bs7 .bs8 .bs9 .bsu .blu .mss .bsz .bst)
set(app_key "Software\\Classes\\Applications\\thalorim-editor.exe")
set(open_with_install "WriteRegStr HKLM \"${app_key}\" \"FriendlyAppName\" \"Thalorim Editor\"\n")
string(APPEND open_with_install
  "WriteRegStr HKLM \"${app_key}\\shell\\open\\command\" \"\" '\"$INSTDIR\\thalorim-editor.exe\" \"%1\"'\n")
set(open_with_uninstall "DeleteRegKey HKLM \"${app_key}\"\n")
foreach(extension IN LISTS THALORIM_SAVE_STATE_EXTENSIONS)
  string(APPEND open_with_install
    "WriteRegStr HKLM \"${app_key}\\SupportedTypes\" \"${extension}\" \"\"\n"
    "WriteRegStr HKLM \"Software\\Classes\\${extension}\\OpenWithList\\thalorim-editor.exe\" \"\" \"\"\n")
  string(APPEND open_with_uninstall
    "DeleteRegKey HKLM \"Software\\Classes\\${extension}\\OpenWithList\\thalorim-editor.exe\"\n")
endforeach()
# Explorer reads the associations again only when told they changed.
set(notify "System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'\n")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "${open_with_install}${notify}")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "${open_with_uninstall}${notify}")

set(CPACK_GENERATOR "ZIP;NSIS")
# The NSIS commands above hold quotes and backslashes that must reach makensis as written.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME "Thalorim Editor")
set(CPACK_PACKAGE_VENDOR "Brannoc")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME "thalorim-editor-${PROJECT_VERSION}-windows-x86_64")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editor for Thalorim save states of SNES emulators")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Thalorim Editor")
set(CPACK_PACKAGE_EXECUTABLES "thalorim-editor" "Thalorim Editor")
set(CPACK_NSIS_PACKAGE_NAME "Thalorim Editor")
set(CPACK_NSIS_DISPLAY_NAME "Thalorim Editor ${PROJECT_VERSION}")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# A 64-bit installer for a 64-bit program: it writes the 64-bit registry and
# Program Files without redirection, and runs where only 64-bit programs run.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_MUI_ICON "${CMAKE_CURRENT_SOURCE_DIR}/icons/thalorim-editor.ico")
set(CPACK_NSIS_MUI_UNIICON "${CMAKE_CURRENT_SOURCE_DIR}/icons/thalorim-editor.ico")
set(CPACK_NSIS_INSTALLED_ICON_NAME "thalorim-editor.exe")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
