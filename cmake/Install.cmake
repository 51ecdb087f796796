# Installation. The program keeps its shipped services in "Services" beside
# its own file, so it goes into a folder of its own under lib/, with a link in
# bin/; the desktop entry, the icon in the hicolor theme, the AppStream
# metainfo and the manual go where desktops and man look for them:
#
#     cmake --install build --prefix ~/.local       (or /usr/local, as root)
#
# Where the user cannot write the installed folder (/usr/local), the program
# keeps its services, downloads and working files in the user's
# $XDG_DATA_HOME/newsvane/Services instead, which it fills with copies of the
# shipped services.
#
# Every installed file comes from an install() rule, so that
# build/install_manifest.txt lists each one and scripts/uninstall (or the
# "uninstall" target) removes exactly those. What depends on the prefix, known
# only at install time, is written into a staging folder then and installed
# from there.

if(NOT TARGET newsvane)
	return()
endif()

set(NEWSVANE_INSTALL_DIR lib/newsvane)
set(NEWSVANE_STAGE ${CMAKE_BINARY_DIR}/install-stage)

install(TARGETS newsvane RUNTIME DESTINATION ${NEWSVANE_INSTALL_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/Services/ DESTINATION ${NEWSVANE_INSTALL_DIR}/Services
	USE_SOURCE_PERMISSIONS)
# The feed converter as the build wrote it, one file from converter/.
install(PROGRAMS ${CMAKE_BINARY_DIR}/Services/rss.pl DESTINATION ${NEWSVANE_INSTALL_DIR}/Services)

# The link in bin/ is relative, so it is right under any prefix and DESTDIR.
file(MAKE_DIRECTORY ${NEWSVANE_STAGE})
file(CREATE_LINK ../${NEWSVANE_INSTALL_DIR}/newsvane ${NEWSVANE_STAGE}/newsvane SYMBOLIC)
install(FILES ${NEWSVANE_STAGE}/newsvane DESTINATION bin)

install(CODE "
	set(NEWSVANE_DESKTOP_IN \"${PROJECT_SOURCE_DIR}/data/newsvane.desktop.in\")
	set(NEWSVANE_DESKTOP_OUT \"${NEWSVANE_STAGE}/newsvane.desktop\")
")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/DesktopEntry.cmake)
install(FILES ${NEWSVANE_STAGE}/newsvane.desktop DESTINATION share/applications)

install(FILES ${NEWSVANE_ICON_DIR}/newsvane.svg DESTINATION share/icons/hicolor/scalable/apps)
foreach(size ${NEWSVANE_ICON_PNG_SIZES})
	install(FILES ${NEWSVANE_ICON_DIR}/newsvane-${size}.png
		DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME newsvane.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/data/org.newsvane.Newsvane.metainfo.xml
	DESTINATION share/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/newsvane.1 DESTINATION share/man/man1)

add_custom_target(uninstall
	COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/uninstall ${CMAKE_BINARY_DIR}/install_manifest.txt
	COMMENT "Removing what the last install put in place")
