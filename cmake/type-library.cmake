# The reference server's type library, generated from the operation table at
# build time: vostel-idl (a program for the build machine) writes
# VostelServer.idl, and widl from Debian's mingw-w64 tools compiles it into
# VostelServer.tlb, which the platform's server DLL and EXE embed as their
# resource TYPELIB 1. On Linux the .tlb is built too when widl is there, so a
# table change that breaks the IDL fails the everyday build.
#
# Sets, in the including scope's parent: VOSTEL_TYPE_LIBRARY (the .tlb path)
# and the target vostel_type_library that makes it.

set(_idl_dir ${CMAKE_SOURCE_DIR}/src/vostel)
set(_idl_sources ${_idl_dir}/type_library_idl_main.cpp ${_idl_dir}/type_library_idl.cpp ${_idl_dir}/operations.cpp)
set(_idl_headers ${_idl_dir}/type_library_idl.h ${_idl_dir}/type_library.h ${_idl_dir}/operations.h
                 ${_idl_dir}/operation_table.h)
set(_out ${CMAKE_BINARY_DIR}/typelib)
file(MAKE_DIRECTORY ${_out})

if(CMAKE_CROSSCOMPILING)
  # The generator runs here, so the build machine's compiler makes it.
  find_program(VOSTEL_HOST_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  set(_generator ${_out}/vostel-idl)
  add_custom_command(OUTPUT ${_generator}
    COMMAND ${VOSTEL_HOST_CXX} -std=c++20 -O1 -Wall -Wextra -I${VOSTEL_LAYER_INCLUDE_ROOT}/vostel
            ${_idl_sources} -o ${_generator}
    DEPENDS ${_idl_sources} ${_idl_headers}
    COMMENT "Building vostel-idl for the build machine")
else()
  add_executable(vostel-idl ${_idl_sources})
  target_include_directories(vostel-idl PRIVATE ${VOSTEL_LAYER_INCLUDE_ROOT}/vostel)
  set(_generator vostel-idl)
endif()

add_custom_command(OUTPUT ${_out}/VostelServer.idl
  COMMAND ${_generator} ${_out}/VostelServer.idl
  DEPENDS ${_generator}
  COMMENT "Writing the type library's IDL from the operation table")

# widl needs the platform's IDL files (Wine's development package ships them;
# Debian's mingw packages do not) and, for importlib("stdole2.tlb"), Wine's
# 64-bit library folder.
find_program(VOSTEL_WIDL_EXECUTABLE NAMES x86_64-w64-mingw32-widl widl NO_CMAKE_FIND_ROOT_PATH)
find_path(VOSTEL_WIDL_INCLUDE oaidl.idl PATHS /usr/include/wine/wine/windows NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_path(VOSTEL_WIDL_LIBDIR stdole2.tlb PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(VOSTEL_WIDL_EXECUTABLE AND VOSTEL_WIDL_INCLUDE AND VOSTEL_WIDL_LIBDIR)
  add_custom_command(OUTPUT ${_out}/VostelServer.tlb
    COMMAND ${VOSTEL_WIDL_EXECUTABLE} --win64 -t -I${VOSTEL_WIDL_INCLUDE} -L${VOSTEL_WIDL_LIBDIR}
            -o ${_out}/VostelServer.tlb ${_out}/VostelServer.idl
    DEPENDS ${_out}/VostelServer.idl
    COMMENT "Compiling the type library with widl")
  add_custom_target(vostel_type_library ALL DEPENDS ${_out}/VostelServer.tlb)
  set(VOSTEL_TYPE_LIBRARY ${_out}/VostelServer.tlb PARENT_SCOPE)
elseif(WIN32)
  message(FATAL_ERROR "The platform build needs widl (mingw-w64-tools), Wine's IDL files (libwine-dev) "
                      "and Wine's stdole2.tlb (wine64) to make the type library")
else()
  message(STATUS "widl or Wine's IDL files not found: the type library is not compiled on this build")
  add_custom_target(vostel_type_library ALL DEPENDS ${_out}/VostelServer.idl)
endif()
