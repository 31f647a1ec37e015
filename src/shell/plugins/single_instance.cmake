# The single-instance plug-in as a library of its own. Include this file once the targets
# corvane_platform (and corvane_shell, when it exists) are defined, e.g. from
# src/shell/plugins/CMakeLists.txt: include(${CMAKE_CURRENT_LIST_DIR}/single_instance.cmake)
if(TARGET corvane_single_instance)
  return()
endif()

# The relaunch message is OS-free and shared by both platform guards; it joins the platform library
# unless that library already lists it.
set(_corvane_relaunch_source ${CMAKE_SOURCE_DIR}/src/platform/relaunch_message.cpp)
get_target_property(_corvane_platform_sources corvane_platform SOURCES)
if(NOT _corvane_relaunch_source IN_LIST _corvane_platform_sources)
  target_sources(corvane_platform PRIVATE ${_corvane_relaunch_source})
endif()

add_library(corvane_single_instance STATIC ${CMAKE_CURRENT_LIST_DIR}/single_instance_plugin.cpp)
target_link_libraries(corvane_single_instance PUBLIC corvane_platform corvane_util)
if(TARGET corvane_shell)
  target_link_libraries(corvane_single_instance PUBLIC corvane_shell)
else()
  find_package(nlohmann_json REQUIRED)
  target_link_libraries(corvane_single_instance PUBLIC nlohmann_json::nlohmann_json)
endif()
