# Install rules and the Debian packages (CPack), for the native build.
#
#   cmake --install build [--prefix DIR]                     the programs, manuals, desktop entry, icons,
#                                                            AppStream metadata, the web page (where it
#                                                            was built) and the licences
#   cmake --build --preset release --target package          build/tivrolan_<version>_<arch>.deb,
#                                                            build/tivrolan-vga_<version>_<arch>.deb and
#                                                            build/tivrolan-web_<version>_all.deb
#
# One package per face, as a user installs it: tivrolan (the terminal program, which needs nothing of
# a desktop), tivrolan-vga (the window program with its desktop entry, icons and AppStream data) and
# tivrolan-web (the web page, the same on every architecture). Each is an install component; what
# only a Debian package has (its changelog, its doc folder's copy of the licences, lintian's notes) is
# in component-only rules that `cmake --install` of everything leaves out.
#
# The web page is a build of its own with emscripten (the web preset, in build-web). Where em++ is
# found, an optimized build runs that preset itself (TIVROLAN_WEB_PAGE=AUTO), so the package target
# makes all three packages; a web page built elsewhere is named in TIVROLAN_WEB_DIR instead.
if(EMSCRIPTEN)
  return()
endif()
include(GNUInstallDirs)

set(TIVROLAN_APP_ID org.tivrolan.Tivrolan)
set(TIVROLAN_MAINTAINER "The Tivrolan developers <maintainers@users.noreply.c-seed-c3cf25dd.example>"
    CACHE STRING "The Debian packages' maintainer")
set(TIVROLAN_HOMEPAGE "https://c-seed-c3cf25dd.example/tivrolan" CACHE STRING "The project's home page")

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

# The web page. AUTO: built here where em++ is found and this is an optimized native build (not the
# sanitizer or fuzz builds, which package nothing). The web preset configures and builds build-web,
# the same folder the web tests and scripts/serve.sh use, so the page is built once for all of them.
set(TIVROLAN_WEB_PAGE AUTO CACHE STRING "Build the web page with the web preset (emscripten) for the packages: ON, OFF or AUTO")
set_property(CACHE TIVROLAN_WEB_PAGE PROPERTY STRINGS AUTO ON OFF)
set(TIVROLAN_WEB_DIR "" CACHE PATH "A web page built elsewhere (its output folder), installed under share/tivrolan/web")
find_program(TIVROLAN_EMXX em++)
set(build_web_page ${TIVROLAN_WEB_PAGE})
if(build_web_page STREQUAL "AUTO")
  set(build_web_page OFF)
  if(TIVROLAN_EMXX AND TIVROLAN_RELEASE_BUILD)
    set(build_web_page ON)
  endif()
endif()
if(TIVROLAN_WEB_DIR)
  get_filename_component(web_dir ${TIVROLAN_WEB_DIR} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
  message(STATUS "Web page: the one built in ${web_dir}")
elseif(build_web_page)
  if(NOT TIVROLAN_EMXX)
    message(FATAL_ERROR "TIVROLAN_WEB_PAGE=ON needs emscripten's em++ (Debian: emscripten)")
  endif()
  set(web_dir ${PROJECT_SOURCE_DIR}/build-web/web)
  # Configured at every build: the preset's settings win over whatever else configured build-web.
  add_custom_target(
    web_build ALL
    COMMAND ${CMAKE_COMMAND} --preset web
    COMMAND ${CMAKE_COMMAND} --build --preset web
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Building the web page (the web preset, in build-web)"
    USES_TERMINAL VERBATIM)
  message(STATUS "Web page: built with the web preset in ${web_dir}, for the tivrolan-web package")
else()
  set(web_dir "")
  if(NOT TIVROLAN_EMXX)
    message(STATUS "Web page: no em++ (Debian: emscripten), so no web page and no tivrolan-web package")
  else()
    message(STATUS "Web page: not built by this build (TIVROLAN_WEB_PAGE), so no tivrolan-web package")
  endif()
endif()

# The programs. A stripped install (the packages', cmake --install --strip) also drops the
# compiler's .comment and the .note section, as Debian's dh_strip does (the build id stays).
# Relocations read-only and resolved at start even where no Debian build flags are.
foreach(program tivrolan tivrolan-vga)
  if(program STREQUAL "tivrolan")
    set(component terminal)
  else()
    set(component vga)
  endif()
  target_link_options(${program} PRIVATE -Wl,-z,relro,-z,now)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  install(
    CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()"
    COMPONENT ${component})
  install(FILES ${PROJECT_BINARY_DIR}/man/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT ${component})
endforeach()

# The window program's place on the desktop.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${TIVROLAN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT vga)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${TIVROLAN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        COMPONENT vga)
foreach(size ${icon_sizes})
  install(FILES ${icon_dir}/${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${TIVROLAN_APP_ID}.png COMPONENT vga)
endforeach()
install(FILES ${icon_dir}/icon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${TIVROLAN_APP_ID}.svg COMPONENT vga)

# The web page: everything the web build wrote to its output folder (the program, the page's own
# files), none of it executable. A folder that holds no built page stops the install rather than
# install half of one.
if(web_dir)
  install(
    CODE "
    foreach(file index.html tivrolan.js tivrolan.wasm)
      if(NOT EXISTS \"${web_dir}/\${file}\")
        message(FATAL_ERROR \"${web_dir} holds no built web page (no \${file}): cmake --preset web && cmake --build --preset web\")
      endif()
    endforeach()"
    COMPONENT web)
  install(DIRECTORY ${web_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tivrolan/web COMPONENT web
          FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

# The licences, with the terminal program in a plain install (share/doc/tivrolan). Each package has
# its own doc folder with them and the changelog; those copies are the packages' only.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tivrolan COMPONENT terminal)
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tivrolan COMPONENT terminal EXCLUDE_FROM_ALL)
foreach(component vga web)
  if(component STREQUAL "web" AND NOT web_dir)
    continue()
  endif()
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tivrolan-${component}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
if(web_dir)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/tivrolan-web.README.Debian DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tivrolan-web
          RENAME README.Debian COMPONENT web EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/nginx-tivrolan.conf DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tivrolan-web/examples
          COMPONENT web EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/tivrolan-web.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME tivrolan-web COMPONENT web EXCLUDE_FROM_ALL)
endif()

# The Debian packages. The programs' dependencies are found from the libraries they link
# (dpkg-shlibdeps); the speaker's ALSA library is loaded when the first sound plays, so the terminal
# program only recommends it.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL terminal vga)
if(web_dir)
  list(APPEND CPACK_COMPONENTS_ALL web)
endif()
set(CPACK_PACKAGE_NAME tivrolan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tivrolan developers")
set(CPACK_PACKAGE_CONTACT "${TIVROLAN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TIVROLAN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TIVROLAN_HOMEPAGE}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_TERMINAL_PACKAGE_NAME tivrolan)
set(CPACK_DEBIAN_VGA_PACKAGE_NAME tivrolan-vga)
set(CPACK_DEBIAN_WEB_PACKAGE_NAME tivrolan-web)
set(CPACK_DEBIAN_VGA_PACKAGE_SOURCE tivrolan)
set(CPACK_DEBIAN_WEB_PACKAGE_SOURCE tivrolan)
# CPack (3.25) writes no Multi-Arch field of its own; each value goes into the control file as it
# is, so the field rides on the line before it. All three are programs or data that any
# architecture's packages may use: foreign.
set(CPACK_DEBIAN_TERMINAL_PACKAGE_SECTION "utils\nMulti-Arch: foreign")
set(CPACK_DEBIAN_VGA_PACKAGE_SECTION "x11\nMulti-Arch: foreign")
set(CPACK_DEBIAN_WEB_PACKAGE_SECTION "web\nMulti-Arch: foreign")
set(CPACK_DEBIAN_TERMINAL_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_VGA_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_WEB_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_TERMINAL_PACKAGE_RECOMMENDS "libasound2")
set(CPACK_DEBIAN_TERMINAL_PACKAGE_SUGGESTS "tivrolan-vga, tivrolan-web")
set(CPACK_DEBIAN_VGA_PACKAGE_SUGGESTS "tivrolan, tivrolan-web")
# The page is served over HTTP (browsers run no WebAssembly from file: addresses).
set(CPACK_DEBIAN_WEB_PACKAGE_SUGGESTS "httpd")

# The descriptions: one summary each, then the common paragraph and what the package holds. (The
# lines are the control file's, at most 80 columns.)
string(CONCAT common_description
  "Tivrolan is a small calendar for the PC text screen, 80 columns by 25\n"
  "rows, with a window manager of its own, running on an emulated PC: video\n"
  "memory, BIOS data area, keyboard buffer, timer, speaker and a few DOS\n"
  "services. It fans out twelve small month windows of the current year,\n"
  "asks for a month, a day and a year, and shows that month in a large\n"
  "window with the chosen day blinking.\n"
  ".\n")
string(CONCAT CPACK_DEBIAN_TERMINAL_DESCRIPTION
  "calendar with a window manager of its own, in the terminal\n"
  "${common_description}"
  "This package holds tivrolan, which shows it in the terminal it is started\n"
  "from, in that terminal's colours and line drawing characters. The window\n"
  "program is in tivrolan-vga, the web page in tivrolan-web.")
string(CONCAT CPACK_DEBIAN_VGA_DESCRIPTION
  "calendar with a window manager of its own, in a VGA window\n"
  "${common_description}"
  "This package holds tivrolan-vga, which shows it in a window on X11 or\n"
  "Wayland exactly as a VGA showed it: the IBM VGA font, the VGA's 16 colours,\n"
  "blinking text, the hardware cursor and the PC speaker's sound.")
string(CONCAT CPACK_DEBIAN_WEB_DESCRIPTION
  "calendar with a window manager of its own, as a web page\n"
  "${common_description}"
  "This package holds the same program as a web page, in WebAssembly, in\n"
  "/usr/share/tivrolan/web: served by any web server, it runs in the browser\n"
  "as tivrolan-vga does in a window.")

# A package carries the date of its latest changelog entry, as dpkg-buildpackage gives it, unless
# SOURCE_DATE_EPOCH says otherwise: two builds of the same source make the same packages.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog)
find_program(DPKG_PARSECHANGELOG dpkg-parsechangelog)
set(changelog_epoch "")
if(DPKG_PARSECHANGELOG)
  execute_process(COMMAND ${DPKG_PARSECHANGELOG} -l ${CMAKE_CURRENT_LIST_DIR}/changelog -STimestamp
                  OUTPUT_VARIABLE changelog_epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
# CPack's DEB generator looks at each file with `file` and finds the programs' dependencies with
# dpkg-shlibdeps; without them the package target stops late, so it is said at configure.
find_program(FILE_PROGRAM file)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT FILE_PROGRAM OR NOT DPKG_SHLIBDEPS)
  message(STATUS "The package target needs file and dpkg-dev, not all here (scripts/package.sh installs them)")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack_project_config.cmake.in ${PROJECT_BINARY_DIR}/packaging/cpack_project_config.cmake
               @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/packaging/cpack_project_config.cmake)
include(CPack)
