# Runs at install time (cmake --install), when CMAKE_INSTALL_PREFIX is the
# prefix really installed to, so the desktop entry's Exec and Path name the
# installed modeler and the folder holding its Textures/grass.bmp. Set before
# this script: MODELER_DESKTOP_TEMPLATE, MODELER_DESKTOP_STAGING (a folder) and the
# relative or absolute MODELER_BIN_DIR, MODELER_APP_DATA_DIR,
# MODELER_APPLICATIONS_DIR.
foreach(var MODELER_DESKTOP_TEMPLATE MODELER_DESKTOP_STAGING MODELER_BIN_DIR MODELER_APP_DATA_DIR
            MODELER_APPLICATIONS_DIR)
  if("${${var}}" STREQUAL "")
    message(FATAL_ERROR "InstallDesktopEntry.cmake: ${var} is not set")
  endif()
endforeach()
foreach(dir MODELER_BIN_DIR MODELER_APP_DATA_DIR MODELER_APPLICATIONS_DIR)
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()

# Exec is quoted when the path needs it; inside quotes ", `, $ and \ take a
# backslash, and every backslash of the value is then doubled again.
set(exec "${MODELER_BIN_DIR}/vorlan-modeler")
if(exec MATCHES "[^A-Za-z0-9_./+-]")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
set(MODELER_EXEC "${exec}")
string(REPLACE "\\" "\\\\" MODELER_DATA_DIR "${MODELER_APP_DATA_DIR}")

# Written first under the build folder, in a folder of its own per prefix, so
# that installs to two prefixes at once do not share the file.
string(MD5 prefix_hash "${CMAKE_INSTALL_PREFIX}")
set(entry "${MODELER_DESKTOP_STAGING}/${prefix_hash}/vorlan-modeler.desktop")
configure_file("${MODELER_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
file(INSTALL DESTINATION "${MODELER_APPLICATIONS_DIR}" TYPE FILE FILES "${entry}")
