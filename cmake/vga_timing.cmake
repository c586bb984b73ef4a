# The VGA's blink as the PC's timing header has it, for what the build writes beyond C++ (the
# page's blink worker): sets TIVROLAN_CURSOR_BLINK_FRAMES and TIVROLAN_TEXT_BLINK_FRAMES in the
# caller's scope, and configures again when the header changes. The header is the one place the
# numbers are written; a header the pattern no longer finds stops the configure.
function(tivrolan_vga_timing)
  set(header ${PROJECT_SOURCE_DIR}/pc/vga_timing.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  file(READ ${header} text)
  foreach(pair CursorBlinkFrames:CURSOR_BLINK_FRAMES TextBlinkFrames:TEXT_BLINK_FRAMES)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 name)
    list(GET pair 1 variable)
    if(NOT text MATCHES "inline constexpr uint64_t k${name} = ([0-9]+);")
      message(FATAL_ERROR "${header} no longer defines k${name} as the build reads it")
    endif()
    set(TIVROLAN_${variable} ${CMAKE_MATCH_1} PARENT_SCOPE)
  endforeach()
endfunction()
