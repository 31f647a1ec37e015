# What the Windows build (cmake/mingw-w64.cmake) takes from outside the cross toolchain, set up by
# the top-level CMakeLists.txt before the areas:
# - the build-time generators of tools/, built for the build machine by a native build;
# - SQLite and the Brotli decoder, compiled here as static libraries from Debian's source packages
#   (scripts/fetch-windows-sources.sh unpacks them into a cache folder);
# - the build machine's header-only JSON library.
# The find modules in cmake/windows/ hand SQLite and the JSON library to the areas' find_package
# calls, with the targets and variables of the native build.

# The generators run on the build machine. A native build exports them (tools/CMakeLists.txt writes
# corvane-host-tools.cmake into its build folder); imported here, they keep their target names, so
# the areas' custom commands name them as in the native build.
set(CORVANE_HOST_TOOLS "" CACHE FILEPATH
    "corvane-host-tools.cmake of a native build, whose generators this build runs")
if(NOT EXISTS "${CORVANE_HOST_TOOLS}")
  message(FATAL_ERROR "The Windows build runs the generators of a native build: pass "
    "-DCORVANE_HOST_TOOLS=<native build folder>/corvane-host-tools.cmake (scripts/test-windows.sh does)")
endif()
include(${CORVANE_HOST_TOOLS})

set(CORVANE_WINDOWS_SOURCES "" CACHE PATH
    "Debian's unpacked sources of SQLite and Brotli (the folder scripts/fetch-windows-sources.sh prints)")
foreach(package IN ITEMS sqlite3 brotli)
  if(NOT IS_DIRECTORY "${CORVANE_WINDOWS_SOURCES}/${package}")
    message(FATAL_ERROR "No sources of ${package} in '${CORVANE_WINDOWS_SOURCES}': pass "
      "-DCORVANE_WINDOWS_SOURCES=$(scripts/fetch-windows-sources.sh) (scripts/test-windows.sh does)")
  endif()
endforeach()

# SQLite, compiled from its single-file form ("amalgamation"), which SQLite's own build generates
# from the source tree with the build machine's C compiler and tclsh. The generation runs in this
# build folder; the unpacked sources stay untouched. Options: a thread-safe library (each connection
# is opened without its own mutex but several threads use the library), and no loading of
# extensions. Write-ahead logging is part of SQLite's default build.
set(CORVANE_WINDOWS_SQLITE_SOURCE ${CORVANE_WINDOWS_SOURCES}/sqlite3)
file(STRINGS ${CORVANE_WINDOWS_SQLITE_SOURCE}/VERSION CORVANE_WINDOWS_SQLITE_VERSION LIMIT_COUNT 1)
find_program(CORVANE_TCLSH NAMES tclsh REQUIRED)
find_program(CORVANE_HOST_CC NAMES cc gcc REQUIRED)
find_program(CORVANE_HOST_MAKE NAMES make REQUIRED)
set(sqlite_gen ${CMAKE_BINARY_DIR}/sqlite3-amalgamation)
set(CORVANE_WINDOWS_SQLITE_INCLUDE ${sqlite_gen})
add_custom_command(
  OUTPUT ${sqlite_gen}/sqlite3.c ${sqlite_gen}/sqlite3.h
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${sqlite_gen}/work
  COMMAND ${CMAKE_COMMAND} -E make_directory ${sqlite_gen}/work
  # A make of its own: nothing of an outer make's job server or flags reaches it.
  COMMAND ${CMAKE_COMMAND} -E chdir ${sqlite_gen}/work
          ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS --unset=MAKELEVEL --unset=CFLAGS
          CC=${CORVANE_HOST_CC}
          sh ${CORVANE_WINDOWS_SQLITE_SOURCE}/configure --quiet --disable-tcl --disable-readline
  COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS --unset=MAKELEVEL
          ${CORVANE_HOST_MAKE} -s -C ${sqlite_gen}/work sqlite3.c
  COMMAND ${CMAKE_COMMAND} -E copy ${sqlite_gen}/work/sqlite3.c ${sqlite_gen}/work/sqlite3.h ${sqlite_gen}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${sqlite_gen}/work
  DEPENDS ${CORVANE_WINDOWS_SQLITE_SOURCE}/VERSION ${CORVANE_WINDOWS_SOURCES}/sqlite3.version
  COMMENT "Generating SQLite ${CORVANE_WINDOWS_SQLITE_VERSION}'s single-file source"
  VERBATIM)
add_library(corvane_sqlite3 STATIC ${sqlite_gen}/sqlite3.c)
target_include_directories(corvane_sqlite3 SYSTEM PUBLIC ${sqlite_gen})
target_compile_definitions(corvane_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION=1)
# Third-party code: built without our warning flags (errors in CI).
set_target_properties(corvane_sqlite3 PROPERTIES COMPILE_OPTIONS "-w")
add_library(SQLite::SQLite3 ALIAS corvane_sqlite3)

# The Brotli decoder: the library's common part and its decoder, as in Debian's libbrotlidec.
set(brotli_c ${CORVANE_WINDOWS_SOURCES}/brotli/c)
file(GLOB brotli_sources ${brotli_c}/common/*.c ${brotli_c}/dec/*.c)
add_library(corvane_brotlidec STATIC ${brotli_sources})
target_include_directories(corvane_brotlidec SYSTEM PUBLIC ${brotli_c}/include)
set_target_properties(corvane_brotlidec PROPERTIES COMPILE_OPTIONS "-w")

# The JSON library is header-only: its headers come from the build machine (Debian's
# nlohmann-json3-dev), reached through a folder of their own so that no other header of the build
# machine is visible to the cross build.
find_path(CORVANE_HOST_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT CORVANE_HOST_JSON_INCLUDE)
  message(FATAL_ERROR "nlohmann/json.hpp not found under /usr/include (Debian package nlohmann-json3-dev)")
endif()
set(CORVANE_WINDOWS_JSON_INCLUDE ${CMAKE_BINARY_DIR}/host-json)
file(MAKE_DIRECTORY ${CORVANE_WINDOWS_JSON_INCLUDE})
file(CREATE_LINK ${CORVANE_HOST_JSON_INCLUDE}/nlohmann ${CORVANE_WINDOWS_JSON_INCLUDE}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${CORVANE_WINDOWS_JSON_INCLUDE})  # system headers, as imported

list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/windows)
