# find_package(nlohmann_json) in the Windows build: the build machine's header-only JSON library,
# made visible to the cross build by cmake/windows-libraries.cmake, with the target of the library's
# own package configuration. The version comes from the library's header.
include(FindPackageHandleStandardArgs)
set(nlohmann_json_VERSION "")
if(TARGET nlohmann_json::nlohmann_json)
  file(STRINGS ${CORVANE_WINDOWS_JSON_INCLUDE}/nlohmann/detail/abi_macros.hpp version_lines
       REGEX "^#define NLOHMANN_JSON_VERSION_(MAJOR|MINOR|PATCH) +[0-9]+")
  foreach(line IN LISTS version_lines)
    string(REGEX REPLACE "^#define NLOHMANN_JSON_VERSION_[A-Z]+ +([0-9]+).*" "\\1" part "${line}")
    list(APPEND nlohmann_json_VERSION ${part})
  endforeach()
  list(JOIN nlohmann_json_VERSION "." nlohmann_json_VERSION)
endif()
find_package_handle_standard_args(nlohmann_json
  REQUIRED_VARS nlohmann_json_VERSION
  VERSION_VAR nlohmann_json_VERSION)
