# Installation (GNUInstallDirs) and the Debian package (cpack -G DEB).
# What gets installed, under the prefix:
#   bin/parlando, bin/parlando-convert, share/man/man1/ (both pages),
#   share/applications/ID.desktop, share/metainfo/ID.metainfo.xml,
#   share/icons/hicolor/{scalable,NxN}/apps/ID.{svg,png}     (ID = PARLANDO_APP_ID)
#   share/doc/parlando/{copyright,changelog.gz}
# Manual pages and the changelog go in gzip-compressed (-9n, as Debian's
# policy asks: no name or time stamp in them, so the same bytes each build).
include(GNUInstallDirs)

set(PARLANDO_MAINTAINER "The Parlando developers <parlando@example.org>" CACHE STRING "Maintainer of the Debian package")
find_program(GZIP_PROGRAM gzip REQUIRED)
set(PARLANDO_PACKAGING_DIR ${PROJECT_BINARY_DIR}/packaging)
configure_file(packaging/changelog.in ${PARLANDO_PACKAGING_DIR}/changelog @ONLY)
set(compressed)
foreach(source IN ITEMS doc/parlando-convert.1 doc/parlando.1 ${PARLANDO_PACKAGING_DIR}/changelog)
  get_filename_component(name ${source} NAME)
  get_filename_component(source ${source} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
  set(target ${PARLANDO_PACKAGING_DIR}/gz/${name}.gz)
  add_custom_command(OUTPUT ${target}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PARLANDO_PACKAGING_DIR}/gz
    COMMAND ${GZIP_PROGRAM} -9n -c ${source} > ${target}
    DEPENDS ${source})
  list(APPEND compressed ${target})
endforeach()
add_custom_target(parlando_compressed_docs ALL DEPENDS ${compressed})
install(FILES ${PARLANDO_PACKAGING_DIR}/gz/parlando-convert.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${PARLANDO_PACKAGING_DIR}/gz/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/parlando)

install(TARGETS parlando-convert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(PARLANDO_BUILD_QT)
  find_package(Qt6 REQUIRED COMPONENTS Svg)
  install(TARGETS parlando RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PARLANDO_PACKAGING_DIR}/gz/parlando.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The metainfo's screenshot: the wide window, as the window's screenshot test saves it.
  string(REGEX REPLACE "/+$" "" home_folder "${PARLANDO_HOME_PAGE}")
  set(PARLANDO_SCREENSHOT_URL "${home_folder}/screenshots/window.png")
  configure_file(packaging/parlando.desktop.in ${PARLANDO_PACKAGING_DIR}/${PARLANDO_APP_ID}.desktop @ONLY)
  configure_file(packaging/parlando.metainfo.xml.in ${PARLANDO_PACKAGING_DIR}/${PARLANDO_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${PARLANDO_PACKAGING_DIR}/${PARLANDO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PARLANDO_PACKAGING_DIR}/${PARLANDO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # The icons are painted at build time by the window icon's own code.
  set(PARLANDO_ICON_SIZES 16 22 24 32 48 64 128 256)
  set(icon_folder ${PARLANDO_PACKAGING_DIR}/icons)
  set(icons ${icon_folder}/hicolor/scalable/apps/${PARLANDO_APP_ID}.svg)
  foreach(size IN LISTS PARLANDO_ICON_SIZES)
    list(APPEND icons ${icon_folder}/hicolor/${size}x${size}/apps/${PARLANDO_APP_ID}.png)
  endforeach()
  add_executable(parlando-make-icons packaging/make_icons.cpp)
  target_link_libraries(parlando-make-icons PRIVATE parlando_app Qt6::Svg app_options)
  add_custom_command(OUTPUT ${icons}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${icon_folder}
    COMMAND parlando-make-icons ${icon_folder} ${PARLANDO_APP_ID} ${PARLANDO_ICON_SIZES}
    DEPENDS parlando-make-icons
    COMMENT "Painting the application icons")
  add_custom_target(parlando_icons ALL DEPENDS ${icons})
  install(DIRECTORY ${icon_folder}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME parlando)
set(CPACK_PACKAGE_VENDOR "The Parlando developers")
set(CPACK_PACKAGE_CONTACT "${PARLANDO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sound recorder, Ogg Vorbis converter and media player")
# The body of the description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Parlando records from the sound card into WAV files, converts them into
tagged Ogg Vorbis files, drives the mixer, shows the processor usage and
plays a playlist of Ogg Vorbis, WAV, MP3 and video files, all in one
window with a Korean user interface. parlando-convert converts WAV and
AIFF files into Ogg Vorbis files from a terminal.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PARLANDO_HOME_PAGE}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries come from dpkg-shlibdeps; what is loaded at run time or only
# needed to read the window is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(PARLANDO_BUILD_QT)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-nanum")
  # Qt's Wayland plugin: a native window in Wayland sessions, not XWayland.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse, libasound2-plugins, qt6-wayland")
endif()
include(CPack)
