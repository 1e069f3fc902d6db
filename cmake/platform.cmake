# What the build does differently per system: whether the online modes are a module of their own
# (LV_ONLINE_MODULE) and how that module is linked. Each system's file sets the option's default
# and defines lv_online_module_link_policy(target).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  include(${CMAKE_CURRENT_LIST_DIR}/platform/linux.cmake)
else()
  # macOS and the BSDs: one executable, nothing linker-specific.
  include(${CMAKE_CURRENT_LIST_DIR}/platform/single_executable.cmake)
endif()
