# The layer wall, kept by the compiler.
#
# No library has the repository root on its include path. Each has an include folder of its own in the
# build tree, include/<library>/, holding a symbolic link to its own folder and to the folder of every
# library it links (and theirs, down to pc), and nothing else; that folder is the library's only
# include path into the repository. A header of a layer above, or of a library beside it that it does not
# link, does not exist for the library's files, so `#include "calendar/query_loop.h"` in a file of
# `screen/` stops the build of `screen` itself, at the include, with the header's name.
#
# Folders of links rather than a check that reads the includes: the compiler is the judge, of every
# include it really follows (headers included by headers, includes behind macros and conditions), and
# nothing is added to the build but one generated folder per library. The links are of whole folders,
# so a file added to a folder is seen at once. A quote include is looked for beside the including file
# first; every include of ours names its folder from the root ("screen/region.h") or a file of the same
# folder, so that first look never reaches another folder.
#
# A header that no file of its own library includes would be held to the wall only where it is
# included, by a library above; so each library's build also compiles each of its headers on its own
# (<library>_headers), with the library's include path. That also keeps every header self-contained.

# The include folders are made anew at each configure, so a link dropped from the graph drops its folder.
file(REMOVE_RECURSE ${PROJECT_BINARY_DIR}/include)

# Marks `target` as the library of `folder` (relative to the repository root) and gives it its include
# folder. The folder's links and the header check are made when the library's CMakeLists.txt is done, so
# every library it links by then is seen (the imported ones are visible only there). A library of headers
# alone (an INTERFACE library) is a layer as well.
function(tivrolan_layer target folder)
  set_property(TARGET ${target} PROPERTY TIVROLAN_FOLDER ${folder})
  set_property(GLOBAL APPEND PROPERTY TIVROLAN_LAYERS ${target})
  tivrolan_layer_usage(${target} usage)
  if(usage)
    target_include_directories(${target} INTERFACE ${PROJECT_BINARY_DIR}/include/${target})
  else()
    target_include_directories(${target} PUBLIC ${PROJECT_BINARY_DIR}/include/${target})
  endif()
  # (the call's arguments are read when it runs, so the name is written into it now)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL tivrolan_layer_wall [[${target}]])")
endfunction()

# "INTERFACE_" where `target` is a library of headers alone (its include path and links are its users'
# only), else nothing: the prefix of the properties that hold them.
function(tivrolan_layer_usage target out)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(${out} INTERFACE_ PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# The folders `target` may include from: its own and those of the libraries it links, all the way down.
function(tivrolan_layer_folders target out)
  set(folders)
  get_target_property(own ${target} TIVROLAN_FOLDER)
  if(own)
    list(APPEND folders ${own})
  endif()
  tivrolan_layer_usage(${target} usage)
  get_target_property(libraries ${target} ${usage}LINK_LIBRARIES)
  foreach(library IN LISTS libraries)
    if(TARGET ${library})
      get_target_property(library_folder ${library} TIVROLAN_FOLDER)
      if(library_folder)
        tivrolan_layer_folders(${library} below)
        list(APPEND folders ${below})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# A folder in the build tree holding a link to each of `folders` (relative to the repository root).
function(tivrolan_include_folder dir)
  foreach(folder IN LISTS ARGN)
    get_filename_component(parent ${dir}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${dir}/${folder} SYMBOLIC)
  endforeach()
endfunction()

# The library's include folder, and <library>_headers: each header of its folder compiled on its own with
# the library's include path and usage requirements, built before the library.
function(tivrolan_layer_wall target)
  tivrolan_layer_folders(${target} folders)
  tivrolan_include_folder(${PROJECT_BINARY_DIR}/include/${target} ${folders})

  get_target_property(own ${target} TIVROLAN_FOLDER)
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/${own} ${PROJECT_SOURCE_DIR}/${own}/*.h)
  set(checks)
  foreach(header IN LISTS headers)
    string(REGEX REPLACE "\\.h$" ".cpp" check ${PROJECT_BINARY_DIR}/header_check/${target}/${header})
    file(CONFIGURE OUTPUT ${check} CONTENT "#include \"${own}/${header}\"\n")
    list(APPEND checks ${check})
  endforeach()
  if(checks)
    add_library(${target}_headers OBJECT ${checks})
    tivrolan_layer_usage(${target} usage)
    get_target_property(include_dirs ${target} ${usage}INCLUDE_DIRECTORIES)
    get_target_property(libraries ${target} ${usage}LINK_LIBRARIES)
    if(NOT libraries)
      set(libraries)
    endif()
    target_include_directories(${target}_headers PRIVATE ${include_dirs})
    target_link_libraries(${target}_headers PRIVATE ${libraries} tivrolan_warnings)
    add_dependencies(${target} ${target}_headers)
  endif()
endfunction()

# The wall's own test: for each library, a file that includes one header of every folder the library may
# use must compile with the library's include path, and a file that includes a header of any other
# library's folder must fail on that include. Without the wall (the repository root on the path) the
# second half fails.
function(tivrolan_include_wall_tests)
  get_property(layers GLOBAL PROPERTY TIVROLAN_LAYERS)
  set(all_folders)
  foreach(target IN LISTS layers)
    get_target_property(own ${target} TIVROLAN_FOLDER)
    list(APPEND all_folders ${own})
  endforeach()
  foreach(target IN LISTS layers)
    tivrolan_layer_folders(${target} folders)
    set(allowed)
    set(forbidden)
    foreach(folder IN LISTS all_folders)
      file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${folder}/*.h)
      list(SORT headers)
      list(GET headers 0 header)
      if(folder IN_LIST folders)
        list(APPEND allowed ${header})
      else()
        list(APPEND forbidden ${header})
      endif()
    endforeach()
    tivrolan_layer_usage(${target} usage)
    string(REPLACE ";" "|" allowed "${allowed}")
    string(REPLACE ";" "|" forbidden "${forbidden}")
    add_test(NAME wall.${target}
             COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} "-DFLAGS=${CMAKE_CXX_FLAGS}"
                     "-DINCLUDES=$<JOIN:$<TARGET_PROPERTY:${target},${usage}INCLUDE_DIRECTORIES>,|>" "-DALLOWED=${allowed}"
                     "-DFORBIDDEN=${forbidden}" -DWORK=${CMAKE_CURRENT_BINARY_DIR}/wall_probe/${target}
                     -P ${PROJECT_SOURCE_DIR}/cmake/include_wall_probe.cmake)
    set_tests_properties(wall.${target} PROPERTIES LABELS unit)
  endforeach()
endfunction()
