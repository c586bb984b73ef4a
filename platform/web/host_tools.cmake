# The VGA font is generated at build time by a program that runs on the build machine, so a
# cross build (the web page) needs that program built natively first. Unless the cache already
# names one (TIVROLAN_VGA_FONTGEN), a host build of this tree is configured and the generator built
# in ${CMAKE_BINARY_DIR}/host whenever this build is configured.
if(NOT TIVROLAN_VGA_FONTGEN AND EXISTS ${PROJECT_SOURCE_DIR}/platform/vga/CMakeLists.txt)
  set(host_dir ${CMAKE_BINARY_DIR}/host)
  message(STATUS "Building the host's vga_fontgen in ${host_dir}")
  # The host build must not see the cross compiler that this one runs under.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX --unset=EMSCRIPTEN --unset=EM_CONFIG
            ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${host_dir} -G Ninja -DCMAKE_BUILD_TYPE=Release
            -DTIVROLAN_TESTS=OFF
    RESULT_VARIABLE host_result OUTPUT_QUIET)
  if(host_result EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${host_dir} --target vga_fontgen RESULT_VARIABLE host_result
                    OUTPUT_QUIET)
  endif()
  if(NOT host_result EQUAL 0)
    message(FATAL_ERROR "Could not build vga_fontgen for the host in ${host_dir}")
  endif()
  file(GLOB_RECURSE host_fontgen ${host_dir}/vga_fontgen ${host_dir}/*/vga_fontgen)
  list(GET host_fontgen 0 host_fontgen)
  set(TIVROLAN_VGA_FONTGEN ${host_fontgen} CACHE FILEPATH "A vga_fontgen built for the build machine" FORCE)
endif()
