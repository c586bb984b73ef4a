# The VGA font is generated at build time by a program that runs on the build machine, so a
# cross build (the web page) needs that program built natively. Unless one is named in
# TIVROLAN_VGA_FONTGEN, this tree is configured for the host in ${CMAKE_BINARY_DIR}/host and its
# vga_fontgen is brought up to date there at every build, before the font is generated.
if(TIVROLAN_VGA_FONTGEN OR NOT EXISTS ${PROJECT_SOURCE_DIR}/faces/vga/CMakeLists.txt)
  return()
endif()
set(host_dir ${CMAKE_BINARY_DIR}/host)
message(STATUS "Configuring the host build of vga_fontgen in ${host_dir}")
# The host build must not see the cross compiler that this one runs under.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX --unset=EMSCRIPTEN --unset=EM_CONFIG ${CMAKE_COMMAND}
          -S ${PROJECT_SOURCE_DIR} -B ${host_dir} -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIVROLAN_TESTS=OFF
  RESULT_VARIABLE host_result OUTPUT_QUIET)
if(NOT host_result EQUAL 0)
  message(FATAL_ERROR "Could not configure the host build in ${host_dir}")
endif()
set(host_fontgen ${host_dir}/tools/vga_fontgen)
add_custom_target(host_vga_fontgen
  COMMAND ${CMAKE_COMMAND} --build ${host_dir} --target vga_fontgen
  BYPRODUCTS ${host_fontgen}
  COMMENT "Bringing the host's vga_fontgen up to date"
  VERBATIM)
# Not a cache entry: the host build stays the source of the generator for as long as nobody names one.
set(TIVROLAN_VGA_FONTGEN ${host_fontgen})
