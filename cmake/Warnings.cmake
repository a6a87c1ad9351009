# Warning flags for every target of ours; fatal when TS_WERROR is on (as in CI).
function(ts_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wformat=2)
  if(TS_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
