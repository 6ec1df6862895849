# Copies into LIB_DIR the shared libraries that EXECUTABLE and the Qt plugins
# in MODULES (a ;-list) load, as the system's dynamic loader resolves them on
# the build machine, and those Qt opens by name, leaving out those below.
# Prints each one it copies.
#   cmake -DEXECUTABLE=... -DMODULES=... -DLIB_DIR=... -P bundle.cmake
#
# Left out: what every desktop system has and must supply itself. A library
# left out is not looked into either, so what only it loads stays out too.
set(from_the_system
  # glibc and its parts, and the dynamic loader: they come as one with the
  # system's kernel interface and every other library there. glibc reads
  # programs linked against older versions, so the floor is the build's 2.36.
  "^ld-linux-x86-64\\.so\\.2$"
  "^lib(c|m|mvec|dl|rt|pthread|resolv|util|anl|nsl|BrokenLocale|thread_db)\\.so\\.[0-9]+$"
  # OpenGL and EGL: front ends of the system's graphics driver, which a copy
  # from another system would not find or would not match. Debian's Qt links
  # GLVND's libOpenGL and libEGL; libGLX and libGLdispatch are GLVND's parts
  # of the same, and desktops ship them all with libGL (Debian's libopengl0,
  # Fedora's libglvnd-opengl, Arch's and SteamOS's libglvnd).
  "^lib(GL|EGL|GLX|GLdispatch|OpenGL)\\.so\\.[0-9]+$"
  # The X11 client library, with the libxcb it is built on and what libxcb
  # loads: one connection to the display, whose copy must be the system's.
  # The X extensions Qt uses (libxcb-*), libX11-xcb and xkbcommon come along.
  "^lib(X11|xcb|Xau|Xdmcp)\\.so\\.[0-9]+$"
)
# fontconfig's configuration is no library: the bundled libfontconfig reads
# the system's own (/etc/fonts), so the system's fonts and settings apply.

# Loaded by name at run time, so no program names it: Qt's xcb plugin opens
# libXcursor for the desktop's pointer theme (without it, X's plain pointers).
set(opened_by_name libXcursor.so.1)

set(opened)
foreach(name IN LISTS opened_by_name)
  find_file(path_of_${name} ${name} PATHS /lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu NO_DEFAULT_PATH)
  if(NOT path_of_${name})
    message(FATAL_ERROR "not found on this system: ${name}")
  endif()
  list(APPEND opened "${path_of_${name}}")
endforeach()

file(GET_RUNTIME_DEPENDENCIES
  EXECUTABLES "${EXECUTABLE}"
  MODULES ${MODULES}
  LIBRARIES ${opened}
  RESOLVED_DEPENDENCIES_VAR found
  UNRESOLVED_DEPENDENCIES_VAR missing
  PRE_EXCLUDE_REGEXES ${from_the_system}
)
if(missing)
  message(FATAL_ERROR "not found on this system: ${missing}")
endif()
file(MAKE_DIRECTORY "${LIB_DIR}")
list(APPEND found ${opened})
list(SORT found)
foreach(library IN LISTS found)
  # Under the name the programs ask for (the soname), with the file's content.
  get_filename_component(name "${library}" NAME)
  file(REAL_PATH "${library}" real)
  file(COPY_FILE "${real}" "${LIB_DIR}/${name}")
  message("${library}")
endforeach()
