# The functions a headless start runs, laid out side by side at the head of the
# executable's text, so that a start touches a few of its pages instead of all of them:
# the code is compiled one section per function, and lld places the sections in the
# order of a list (TsUninstall/StartFunctions.order, made by
# scripts/list-start-functions). A name the list holds that the program no longer
# defines is passed over without a word; the list is remade when the start changes.
# Without lld the program links as any other, with a message.
include(CheckLinkerFlag)

# ts_start_order(EXECUTABLE ORDER_FILE LIBRARY...): EXECUTABLE is linked with lld in the
# order of ORDER_FILE (and again whenever that changes); its own sources and each
# LIBRARY linked into it are compiled one section per function.
function(ts_start_order executable order_file)
  set(link_flags "-fuse-ld=lld" "LINKER:--symbol-ordering-file=${order_file}"
    "LINKER:--no-warn-symbol-ordering")
  check_linker_flag(CXX "${link_flags}" TS_LLD_ORDERS_SYMBOLS)
  if(NOT TS_LLD_ORDERS_SYMBOLS)
    message(STATUS "lld is not available: ${executable} is linked with the default linker, "
      "its start functions are not laid out together (install lld for a faster start)")
    # Asked again at the next configure, when lld may have been installed.
    unset(TS_LLD_ORDERS_SYMBOLS CACHE)
    return()
  endif()
  foreach(target IN ITEMS ${executable} ${ARGN})
    target_compile_options(${target} PRIVATE -ffunction-sections)
  endforeach()
  target_link_options(${executable} PRIVATE ${link_flags})
  set_property(TARGET ${executable} APPEND PROPERTY LINK_DEPENDS "${order_file}")
endfunction()
