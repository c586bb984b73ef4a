# cmake -DCXX=<compiler> -DFLAGS=<flags> -DINCLUDES=<dir|dir...> -DALLOWED=<header|...>
#       -DFORBIDDEN=<header|...> -DWORK=<scratch folder> -P include_wall_probe.cmake
#
# With one library's include path: a file including every ALLOWED header compiles, and a file including
# any one FORBIDDEN header fails because that header is not found.
string(REPLACE "|" ";" includes "${INCLUDES}")
string(REPLACE "|" ";" allowed "${ALLOWED}")
string(REPLACE "|" ";" forbidden "${FORBIDDEN}")
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
set(include_flags)
foreach(dir IN LISTS includes)
  list(APPEND include_flags -I${dir})
endforeach()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(probe name out_result out_output)
  set(source ${WORK}/${name}.cpp)
  set(text)
  foreach(header IN LISTS ARGN)
    string(APPEND text "#include \"${header}\"\n")
  endforeach()
  file(WRITE ${source} "${text}")
  execute_process(COMMAND ${CXX} ${flags} -std=c++20 -fsyntax-only ${include_flags} ${source}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

probe(allowed result output ${allowed})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The library's own headers and those below it do not compile:\n${output}")
endif()
message(STATUS "compiles: ${allowed}")

set(index 0)
foreach(header IN LISTS forbidden)
  math(EXPR index "${index} + 1")
  probe(forbidden_${index} result output ${header})
  string(FIND "${output}" "${header}" named)
  if(result EQUAL 0)
    message(FATAL_ERROR "${header} is reachable through the wall")
  elseif(named EQUAL -1 OR NOT output MATCHES "No such file|not found")
    message(FATAL_ERROR "${header} failed, but not for want of the header:\n${output}")
  endif()
  message(STATUS "not found, as it must be: ${header}")
endforeach()
