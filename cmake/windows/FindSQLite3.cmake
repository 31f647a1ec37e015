# find_package(SQLite3) in the Windows build: the SQLite that cmake/windows-libraries.cmake compiles
# from Debian's source package, reported with the target and the variables of CMake's own module.
include(FindPackageHandleStandardArgs)
if(TARGET SQLite::SQLite3)
  set(SQLite3_INCLUDE_DIRS ${CORVANE_WINDOWS_SQLITE_INCLUDE})
  set(SQLite3_LIBRARIES SQLite::SQLite3)
  set(SQLite3_VERSION ${CORVANE_WINDOWS_SQLITE_VERSION})
endif()
find_package_handle_standard_args(SQLite3
  REQUIRED_VARS SQLite3_LIBRARIES SQLite3_INCLUDE_DIRS
  VERSION_VAR SQLite3_VERSION)
