# Install rules and the Debian package (CPack), for the native build.
#
#   cmake --install build [--prefix DIR]                     the programs, manuals, desktop entry, icons,
#                                                            AppStream metadata and the licences
#   cmake --build --preset release --target package          build/tivrolan_<version>_<arch>.deb
#
# The web page is built by the emscripten preset (`cmake --preset web`), a build of its own that this one
# cannot make; name its output folder in TIVROLAN_WEB_DIR (build-web/web) and the page's files are
# installed under share/tivrolan/web as well. Without it the install has no web page, and says so.
if(EMSCRIPTEN)
  return()
endif()
include(GNUInstallDirs)

set(TIVROLAN_APP_ID org.tivrolan.Tivrolan)
set(TIVROLAN_WEB_DIR "" CACHE PATH "The web preset's output folder (build-web/web) to install under share/tivrolan/web")
set(TIVROLAN_MAINTAINER "The Tivrolan developers <maintainers@users.noreply.c-seed-c3cf25dd.example>"
    CACHE STRING "The Debian package's maintainer")

# The icon, drawn at build time from the VGA font and palette (packaging/icon/icon_gen.cpp).
find_package(PNG REQUIRED)
add_executable(icon_gen ${CMAKE_CURRENT_LIST_DIR}/icon/icon_gen.cpp)
target_link_libraries(icon_gen PRIVATE vga PNG::PNG tivrolan_warnings)
set(icon_dir ${PROJECT_BINARY_DIR}/icons)
set(icon_sizes 16 22 24 32 48 64 128 256 512)
set(icon_files ${icon_dir}/icon.svg)
foreach(size ${icon_sizes})
  list(APPEND icon_files ${icon_dir}/${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}
  COMMAND icon_gen ${icon_dir}
  DEPENDS icon_gen
  COMMENT "Drawing the icon in the VGA font"
  VERBATIM)
add_custom_target(icons ALL DEPENDS ${icon_files})

# The Debian changelog, compressed as a package has it.
set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${CMAKE_CURRENT_LIST_DIR}/changelog ${changelog}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${changelog})

# Relocations read-only and resolved at start (the hardening Debian builds its programs with).
target_link_options(tivrolan PRIVATE -Wl,-z,relro,-z,now)
target_link_options(tivrolan-vga PRIVATE -Wl,-z,relro,-z,now)
install(TARGETS tivrolan tivrolan-vga RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package's, cmake --install --strip) also drops the compiler's .comment and
# the .note section, as Debian's dh_strip does (the build id stays).
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program tivrolan tivrolan-vga)
      execute_process(COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")
install(FILES ${PROJECT_BINARY_DIR}/man/tivrolan.1.gz ${PROJECT_BINARY_DIR}/man/tivrolan-vga.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${TIVROLAN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${TIVROLAN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${icon_sizes})
  install(FILES ${icon_dir}/${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${TIVROLAN_APP_ID}.png)
endforeach()
install(FILES ${icon_dir}/icon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${TIVROLAN_APP_ID}.svg)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The web page: everything the web build wrote to its output folder (the program, the page's own files).
# A folder that holds no built page stops the install rather than install half of one.
if(TIVROLAN_WEB_DIR)
  get_filename_component(web_dir ${TIVROLAN_WEB_DIR} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
  install(CODE "
    foreach(file index.html tivrolan.js tivrolan.wasm)
      if(NOT EXISTS \"${web_dir}/\${file}\")
        message(FATAL_ERROR \"TIVROLAN_WEB_DIR=${web_dir} holds no built web page (no \${file}): cmake --preset web && cmake --build --preset web\")
      endif()
    endforeach()")
  install(DIRECTORY ${web_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tivrolan/web)
  # lintian takes the page's index.html for documentation out of place.
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME tivrolan)
  message(STATUS "The web page's files from ${web_dir} are installed under ${CMAKE_INSTALL_DATADIR}/tivrolan/web")
else()
  message(STATUS "No web page in the install: build it with the web preset and name build-web/web in TIVROLAN_WEB_DIR")
endif()

# The Debian package. Its dependencies are found from the libraries the programs link (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tivrolan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tivrolan developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "calendar with a window manager of its own, on an emulated PC")
# (The long description's lines are the control file's, at most 80 columns.)
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Tivrolan is a small calendar for the PC text screen, 80 columns by 25\n"
  "rows, with a window manager of its own, running on an emulated PC: video\n"
  "memory, BIOS data area, keyboard buffer, timer, speaker and a few DOS\n"
  "services. It fans out twelve small month windows of the current year,\n"
  "asks for a month, a day and a year, and shows that month in a large\n"
  "window with the chosen day blinking.\n"
  ".\n"
  "tivrolan shows it in the terminal it is started from, tivrolan-vga in a\n"
  "window exactly as a VGA showed it, in the IBM VGA font. Where the package\n"
  "was built with it, the same program as a web page is in\n"
  "/usr/share/tivrolan/web.")
set(CPACK_PACKAGE_CONTACT "${TIVROLAN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TIVROLAN_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
