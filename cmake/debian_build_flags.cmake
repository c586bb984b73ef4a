# The flags Debian builds its programs with, for the programs as they are packaged: what
# dpkg-buildflags gives (stack protector, _FORTIFY_SOURCE, format security, relro; immediate binding
# asked for with hardening=+bindnow), control-flow protection where this dpkg does not add it yet
# (dpkg 1.22's "branch" feature: -fcf-protection on x86, branch protection on arm64) and a file
# prefix map for the build folder beside the one for the source, so that no build's path is left in
# the programs.
#
# Only an optimized native build gets them (Release, RelWithDebInfo, MinSizeRel): the sanitizer and
# fuzz builds carry instrumentation of their own, _FORTIFY_SOURCE needs the optimizer, and emscripten
# has no use for any of them (its build gets the file prefix maps alone). TIVROLAN_RELEASE_BUILD tells the rest of the build which kind this is.
#
# The optimization and debug information stay the build type's: dpkg's -g -O2 are dropped, so a
# Release build keeps CMake's -O3 (the level the benchmarks measure) and carries no debug information
# that the package would strip again.

set(TIVROLAN_RELEASE_BUILD OFF)
if(NOT EMSCRIPTEN AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$" AND NOT TIVROLAN_FUZZ
   AND NOT "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}" MATCHES "-fsanitize")
  set(TIVROLAN_RELEASE_BUILD ON)
endif()
# The web page takes none of the hardening, but its program names its source files too (error
# reports): an optimized web build maps this checkout's and build folder's paths out of it as well.
if(EMSCRIPTEN AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
endif()
option(TIVROLAN_DEBIAN_BUILD_FLAGS "Build an optimized native build with Debian's flags, where dpkg-buildflags is" ON)
if(NOT TIVROLAN_RELEASE_BUILD OR NOT TIVROLAN_DEBIAN_BUILD_FLAGS)
  return()
endif()
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(STATUS "No dpkg-buildflags: the build has no Debian build flags (Debian: dpkg-dev)")
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

# dpkg-buildflags reads DEB_BUILD_MAINT_OPTIONS and DEB_*FLAGS_APPEND/STRIP from the environment: a
# maintainer's own options come after ours and win.
function(tivrolan_dpkg_buildflags variable out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_PATH=${PROJECT_SOURCE_DIR}
            "DEB_BUILD_MAINT_OPTIONS=hardening=+bindnow $ENV{DEB_BUILD_MAINT_OPTIONS}" ${DPKG_BUILDFLAGS} --get
            ${variable}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

tivrolan_dpkg_buildflags(CPPFLAGS cppflags)
tivrolan_dpkg_buildflags(CXXFLAGS cxxflags)
tivrolan_dpkg_buildflags(LDFLAGS ldflags)
list(FILTER cxxflags EXCLUDE REGEX "^-(O.*|g.*)$")
list(APPEND cxxflags -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
if(NOT "${cxxflags}" MATCHES "-fcf-protection|-mbranch-protection")
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
    list(APPEND cxxflags -fcf-protection)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    list(APPEND cxxflags -mbranch-protection=standard)
  endif()
endif()

# dpkg names gcc's flags; one this compiler does not take is left out, and said so. Each is tried
# with those before it (-Werror=format-security means nothing without -Wformat).
set(compile_flags)
foreach(flag IN LISTS cppflags cxxflags)
  string(MAKE_C_IDENTIFIER "TIVROLAN_CXX_FLAG${flag}" check)
  list(JOIN compile_flags " " CMAKE_REQUIRED_FLAGS)
  check_cxx_compiler_flag(${flag} ${check})
  if(${check})
    list(APPEND compile_flags ${flag})
  else()
    message(STATUS "Debian build flags: ${CMAKE_CXX_COMPILER_ID} does not take ${flag}, left out")
  endif()
endforeach()
set(link_flags)
foreach(flag IN LISTS ldflags)
  string(MAKE_C_IDENTIFIER "TIVROLAN_LINK_FLAG${flag}" check)
  check_linker_flag(CXX ${flag} ${check})
  if(${check})
    list(APPEND link_flags ${flag})
  else()
    message(STATUS "Debian build flags: the linker does not take ${flag}, left out")
  endif()
endforeach()
unset(CMAKE_REQUIRED_FLAGS)
add_compile_options(${compile_flags})
add_link_options(${link_flags})
list(JOIN compile_flags " " shown_compile)
list(JOIN link_flags " " shown_link)
message(STATUS "Debian build flags: ${shown_compile}; linking: ${shown_link}")
