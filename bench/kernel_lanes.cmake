# The kernels' rows at other numbers of lanes (kernel_lanes.hpp), for the
# benchmarks and the unit tests that check them.
if(NOT TARGET torbanix_kernel_lanes)
  add_library(torbanix_kernel_lanes STATIC ${CMAKE_CURRENT_LIST_DIR}/kernel_lanes.cpp)
  target_include_directories(torbanix_kernel_lanes PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(torbanix_kernel_lanes PUBLIC torbanix_core)
endif()
