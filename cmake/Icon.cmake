# The program's icon, drawn once with Cairo by a small tool at build time: the
# SVG and PNGs that are installed for the desktop entry, and the pixels of the
# window's icon, compiled into the program.

set(NEWSVANE_ICON_DIR ${CMAKE_BINARY_DIR}/icon)
set(NEWSVANE_ICON_PNG_SIZES 16 24 32 48 64 128 256)

add_executable(newsvane_icon ${PROJECT_SOURCE_DIR}/data/icon/DrawIcon.cpp)
target_link_libraries(newsvane_icon PRIVATE PkgConfig::CAIRO)

set(NEWSVANE_ICON_OUTPUTS ${NEWSVANE_ICON_DIR}/newsvane.svg ${NEWSVANE_ICON_DIR}/NewsvaneIcon.cpp)
foreach(size ${NEWSVANE_ICON_PNG_SIZES})
	list(APPEND NEWSVANE_ICON_OUTPUTS ${NEWSVANE_ICON_DIR}/newsvane-${size}.png)
endforeach()
# A sanitizer build's tool would report Cairo's caches at exit.
add_custom_command(OUTPUT ${NEWSVANE_ICON_OUTPUTS}
	COMMAND ${CMAKE_COMMAND} -E make_directory ${NEWSVANE_ICON_DIR}
	COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:newsvane_icon>
		${NEWSVANE_ICON_DIR}
	DEPENDS newsvane_icon
	COMMENT "Drawing the icon")
target_sources(newsvane_app PRIVATE ${NEWSVANE_ICON_DIR}/NewsvaneIcon.cpp)
add_custom_target(icon ALL DEPENDS ${NEWSVANE_ICON_OUTPUTS})
