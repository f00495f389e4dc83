# SQLite for the platform build, which has no SQLite package to link: the
# amalgamation from the pinned, checksummed npm tarball
# (scripts/fetch-sqlite.sh, cmake/sqlite-amalgamation.sha256), extracted into
# this build folder at configure time and compiled here as a static library
# under the name the Linux build gets from Debian's package, SQLite::SQLite3.
# A tarball whose checksum differs stops the configure.
set(VOSTEL_SQLITE_DIR ${CMAKE_BINARY_DIR}/third_party/sqlite)
execute_process(
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/fetch-sqlite.sh ${VOSTEL_SQLITE_DIR}
  RESULT_VARIABLE _sqlite_fetch
  ERROR_VARIABLE _sqlite_error)
if(NOT _sqlite_fetch EQUAL 0)
  message(FATAL_ERROR "The SQLite amalgamation is not available:\n${_sqlite_error}")
endif()
# Configure again when the pinned package changes.
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/cmake/sqlite-amalgamation.sha256)

add_library(vostel_sqlite3 STATIC ${VOSTEL_SQLITE_DIR}/sqlite3.c)
target_include_directories(vostel_sqlite3 SYSTEM PUBLIC ${VOSTEL_SQLITE_DIR})
# Serialized threading as Debian builds it; no extension loading.
target_compile_definitions(vostel_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION)
# Third-party source: its warnings are not this project's to fix.
target_compile_options(vostel_sqlite3 PRIVATE -w)
add_library(SQLite::SQLite3 ALIAS vostel_sqlite3)
