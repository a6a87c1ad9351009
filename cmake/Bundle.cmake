# Where the application bundle is assembled inside the build tree.
set(TS_BUNDLE_NAME "Tessarin 2019 Uninstaller.app")
set(TS_BUNDLE_DIR "${CMAKE_BINARY_DIR}/${TS_BUNDLE_NAME}")
set(TS_BUNDLE_CONTENTS "${TS_BUNDLE_DIR}/Contents")
set(TS_BUNDLE_RESOURCES "${TS_BUNDLE_CONTENTS}/Resources")

# Copies each resource into the bundle whenever it changes; scripts stay executable.
function(ts_bundle_resources target)
  set(outputs)
  foreach(resource IN LISTS ARGN)
    set(source "${CMAKE_SOURCE_DIR}/resources/${resource}")
    set(output "${TS_BUNDLE_RESOURCES}/${resource}")
    add_custom_command(OUTPUT "${output}"
      COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${output}"
      DEPENDS "${source}" VERBATIM)
    list(APPEND outputs "${output}")
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
