# Read by cpack for each package it makes: the ZIP unpacks into a folder of
# its own; the setup program takes each component's files from the top of
# its staging folder.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
