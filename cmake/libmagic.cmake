# libmagic, the `file` command's library, and the database the program ships
# with it (magic.mgc): Debian's libmagic-dev and libmagic-mgc on Linux; on
# Windows the static library cross-built by scripts/windows/libmagic.sh,
# found under THALORIM_LIBMAGIC_WINDOWS_DIR, with the TRE library that gives
# it regular expressions.
#
# The build puts the database where the programs it makes look for it: in
# share/thalorim-editor/ beside the folders of the program, the benchmarks and
# the fuzz targets, and beside the folders of the test programs.
if(TARGET thalorim_libmagic)
  return()
endif()

find_path(THALORIM_LIBMAGIC_INCLUDE_DIR magic.h REQUIRED)
find_library(THALORIM_LIBMAGIC_LIBRARY NAMES magic REQUIRED)
add_library(thalorim_libmagic INTERFACE)
target_include_directories(thalorim_libmagic INTERFACE ${THALORIM_LIBMAGIC_INCLUDE_DIR})
target_link_libraries(thalorim_libmagic INTERFACE ${THALORIM_LIBMAGIC_LIBRARY})
if(WIN32)
  find_library(THALORIM_TRE_LIBRARY NAMES tre REQUIRED)
  target_link_libraries(thalorim_libmagic INTERFACE ${THALORIM_TRE_LIBRARY} shlwapi)
endif()

# The database of the libmagic the build machine's Debian installs; on
# Windows the program's libmagic is built from the same Debian source, so it
# reads the same database.
find_file(THALORIM_MAGIC_DATABASE magic.mgc PATHS /usr/lib/file /usr/share/misc
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT THALORIM_MAGIC_DATABASE)
  message(FATAL_ERROR "magic.mgc, libmagic's database, is missing: install Debian's libmagic-mgc")
endif()
foreach(folder ${CMAKE_BINARY_DIR}/share/thalorim-editor ${CMAKE_BINARY_DIR}/tests/share/thalorim-editor)
  configure_file(${THALORIM_MAGIC_DATABASE} ${folder}/magic.mgc COPYONLY)
endforeach()
