# The Wayland protocols the kit's Wayland display speaks, turned into C by
# wayland-scanner at build time: the client header and the interface code of
# each, in the build tree. Those of wayland-protocols come from its package;
# the layer shell, which no package ships, is kept in protocols/ here.
#
#     newsvane_wayland_protocols(OUT_SOURCES OUT_DIR name=path ...)

pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client wayland-cursor xkbcommon)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT WAYLAND_PROTOCOLS_DIR OR NOT WAYLAND_SCANNER)
	message(FATAL_ERROR "wayland-protocols and wayland-scanner are needed (scripts/setup installs them)")
endif()

set(NEWSVANE_WAYLAND_XML_DIR ${CMAKE_CURRENT_LIST_DIR}/protocols)
set(NEWSVANE_WAYLAND_GENERATED_DIR ${CMAKE_BINARY_DIR}/wayland-protocols)

function(newsvane_wayland_protocols out_sources)
	file(MAKE_DIRECTORY ${NEWSVANE_WAYLAND_GENERATED_DIR})
	set(sources "")
	foreach(xml ${ARGN})
		get_filename_component(name ${xml} NAME_WE)
		set(header ${NEWSVANE_WAYLAND_GENERATED_DIR}/${name}-client-protocol.h)
		set(code ${NEWSVANE_WAYLAND_GENERATED_DIR}/${name}-protocol.c)
		add_custom_command(OUTPUT ${header} ${code}
			COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header}
			COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code}
			DEPENDS ${xml}
			COMMENT "wayland-scanner ${name}")
		list(APPEND sources ${header} ${code})
	endforeach()
	set(${out_sources} ${sources} PARENT_SCOPE)
endfunction()

newsvane_wayland_protocols(NEWSVANE_WAYLAND_KIT_PROTOCOLS
	${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml
	${WAYLAND_PROTOCOLS_DIR}/stable/viewporter/viewporter.xml
	${WAYLAND_PROTOCOLS_DIR}/staging/fractional-scale/fractional-scale-v1.xml
	${WAYLAND_PROTOCOLS_DIR}/staging/xdg-activation/xdg-activation-v1.xml
	${WAYLAND_PROTOCOLS_DIR}/unstable/xdg-decoration/xdg-decoration-unstable-v1.xml
	${WAYLAND_PROTOCOLS_DIR}/unstable/xdg-output/xdg-output-unstable-v1.xml
	${WAYLAND_PROTOCOLS_DIR}/unstable/primary-selection/primary-selection-unstable-v1.xml
	${NEWSVANE_WAYLAND_XML_DIR}/wlr-layer-shell-unstable-v1.xml)
