# Fails the configuration, and so the build, where a layer's sources include a
# header of this project from a folder the layer may not use: the layers stay
# one direction, and the formats know no game and no file.
function(thalorim_layer_includes_only target)
  set(allowed ${ARGN})
  set(project_folders platform base formats fields file editing ui app tests bench fuzz savestate)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    file(STRINGS "${folder}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^/\"]+)/.*$" "\\1" used "${line}")
      if(used IN_LIST project_folders AND NOT used IN_LIST allowed)
        message(FATAL_ERROR "${folder}/${source} includes from ${used}/, which the ${target} layer may not use:\n  ${line}")
      endif()
    endforeach()
  endforeach()
endfunction()
