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

# The bundle ships its programs as an installed program is shipped: without their
# debugging information, which is most of their size. It is kept beside the build, in
# debug/, where the programs' debug links name it (gdb: set debug-file-directory to that
# folder). Sanitizer builds keep it inside, for their reports.
function(ts_bundle_strip_debug_info target)
  if(TS_SANITIZE OR NOT CMAKE_OBJCOPY)
    return()
  endif()
  set(debug_dir "${CMAKE_BINARY_DIR}/debug")
  set(debug_file "${debug_dir}/$<TARGET_FILE_NAME:${target}>.debug")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "${debug_dir}"
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug "$<TARGET_FILE:${target}>" "${debug_file}"
    COMMAND ${CMAKE_OBJCOPY} --strip-debug "--add-gnu-debuglink=${debug_file}" "$<TARGET_FILE:${target}>"
    VERBATIM)
endfunction()
