# Run at install time, from cmake/Install.cmake: writes the desktop entry for
# the program as installed under the prefix chosen then into the staging
# folder, from which an install(FILES) rule installs (and lists) it.
#
# Expects NEWSVANE_DESKTOP_IN (the template) and NEWSVANE_DESKTOP_OUT.

set(program "${CMAKE_INSTALL_PREFIX}/lib/newsvane/newsvane")
if(program MATCHES "[\n\r]")
	message(FATAL_ERROR "the install prefix holds a line end: ${CMAKE_INSTALL_PREFIX}")
endif()

# A desktop entry's string values escape a backslash; its Exec line is then
# split like a command line, so a path with any character of special meaning
# there is quoted, with ", `, $ and \ escaped inside the quotes, and % is
# written %%.
string(REPLACE "\\" "\\\\" NEWSVANE_TRYEXEC "${program}")
set(exec "${program}")
if(NOT exec MATCHES "^[A-Za-z0-9/._+,:@=-]+$")
	string(REPLACE "\\" "\\\\" exec "${exec}")
	string(REPLACE "\"" "\\\"" exec "${exec}")
	string(REPLACE "`" "\\`" exec "${exec}")
	string(REPLACE "$" "\\$" exec "${exec}")
	set(exec "\"${exec}\"")
	string(REPLACE "\\" "\\\\" exec "${exec}")
endif()
string(REPLACE "%" "%%" NEWSVANE_EXEC "${exec}")

configure_file("${NEWSVANE_DESKTOP_IN}" "${NEWSVANE_DESKTOP_OUT}" @ONLY)
