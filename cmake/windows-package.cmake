# The platform's setup program and ZIP, made by CPack from the build folder:
#   cpack --config BUILD/CPackConfig.cmake -B BUILD/package
# gives VostelCl-VERSION-win64.exe (a 64-bit NSIS setup program, its script
# packaging/windows/NSIS.template.in) and VostelCl-VERSION-win64.zip with the
# same files. Two install components: "console" (vostelcl.exe, the docs and
# the samples) and "server" (the reference server, VostelServer.dll and
# VostelServer.exe), which the setup program installs only when chosen.
# Only these two components are packaged: the install rules the folders
# write for the Linux layout stay out of the platform's packages.

set(CPACK_PACKAGE_NAME VostelCl)
set(CPACK_PACKAGE_VENDOR VostelCl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VostelCl, the test console of the Vostel document server")
set(CPACK_SYSTEM_NAME win64)
# (include(CPack) changes CPACK_PACKAGE_FILE_NAME on its way: the tests use this copy.)
set(VOSTEL_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_PACKAGE_FILE_NAME ${VOSTEL_PACKAGE_FILE_NAME})
set(CPACK_PACKAGE_INSTALL_DIRECTORY VostelCl)
set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_COMPONENTS_ALL console server)
# The ZIP holds both components in one tree (and nothing else), inside a
# folder of its own (set for the ZIP alone by the file cpack reads for each
# package: the setup program takes the staged files without that folder).
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/windows/cpack-options.cmake)
# The programs without their debugging information (which the build keeps).
set(CPACK_STRIP_FILES ON)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME VostelCl)
set(CPACK_NSIS_PACKAGE_NAME VostelCl)
set(CPACK_NSIS_COMPRESSOR lzma)
# CPack takes NSIS.template.in from the module path: ours makes a 64-bit
# setup program, which CPack's own (32-bit) does not.
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_SOURCE_DIR}/packaging/windows)
include(CPack)

# The files, flat in the installation folder. Deferred to the end of the
# top-level directory, where the targets of every folder exist.
function(vostel_install_windows_package)
  install(TARGETS vostelcl RUNTIME DESTINATION . COMPONENT console)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION docs COMPONENT console FILES_MATCHING PATTERN "*.md")
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/samples/ DESTINATION samples COMPONENT console)
  install(TARGETS VostelServer VostelServerExe RUNTIME DESTINATION . COMPONENT server)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vostel_install_windows_package)

if(NOT VOSTEL_BUILD_TESTS)
  return()
endif()

# The packages are made by a test of their own (a build does not make
# them), then installed, checked and uninstalled under Wine in a prefix of
# their own inside the build folder.
set(package_dir ${CMAKE_BINARY_DIR}/package)
add_test(NAME installer.package
         COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake -B ${package_dir})
set_tests_properties(installer.package PROPERTIES FIXTURES_SETUP installer_package TIMEOUT 600)
add_test(NAME installer.wine
         COMMAND bash ${CMAKE_SOURCE_DIR}/packaging/windows/installer_wine_test.sh
                 ${package_dir}/${VOSTEL_PACKAGE_FILE_NAME}.exe ${package_dir}/${VOSTEL_PACKAGE_FILE_NAME}.zip)
set_tests_properties(installer.wine PROPERTIES
  FIXTURES_REQUIRED installer_package
  # winemenubuilder would write the shortcuts' menu entries into the user's
  # own desktop menus; Mono and Gecko are not needed and slow the prefix down.
  ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-installer;WINEDEBUG=-all;WINEDLLOVERRIDES=winemenubuilder.exe,mscoree,mshtml=d"
  TIMEOUT 600)
