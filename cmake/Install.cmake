# Installation: the program keeps its "Services" directory beside its own
# file and writes its downloads, "Convert.sh" and "headlines.txt" there, so it
# is installed into a folder of its own under lib/ (which must stay writable by
# the user, as under ~/.local), with a link in bin/ and a desktop entry:
#
#     cmake --install build --prefix ~/.local
#
# The prefix is only known at install time, so the link and the desktop
# entry's command are made then.

if(NOT TARGET newsvane)
	return()
endif()

set(NEWSVANE_INSTALL_DIR lib/newsvane)

install(TARGETS newsvane RUNTIME DESTINATION ${NEWSVANE_INSTALL_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/Services/ DESTINATION ${NEWSVANE_INSTALL_DIR}/Services
	USE_SOURCE_PERMISSIONS)

install(CODE "
	set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
	set(root \"\$ENV{DESTDIR}\${prefix}\")
	set(NEWSVANE_EXEC \"\${prefix}/${NEWSVANE_INSTALL_DIR}/newsvane\")

	file(MAKE_DIRECTORY \"\${root}/bin\")
	file(REMOVE \"\${root}/bin/newsvane\")
	file(CREATE_LINK \"../${NEWSVANE_INSTALL_DIR}/newsvane\" \"\${root}/bin/newsvane\" SYMBOLIC)
	message(STATUS \"Installing: \${root}/bin/newsvane -> ../${NEWSVANE_INSTALL_DIR}/newsvane\")

	file(MAKE_DIRECTORY \"\${root}/share/applications\")
	configure_file(\"${PROJECT_SOURCE_DIR}/data/newsvane.desktop.in\"
		\"\${root}/share/applications/newsvane.desktop\" @ONLY)
	message(STATUS \"Installing: \${root}/share/applications/newsvane.desktop\")
")
