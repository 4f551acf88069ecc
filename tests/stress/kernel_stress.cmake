# The stress command of the portable kernel's extended expressions (see
# kernel_stress.cpp); built with the tests and with the benchmarks, whose
# optimised build serves the long runs. MPFR_LIBRARY and GMP_LIBRARY may name
# static libraries (the cross build does).
include(${CMAKE_CURRENT_LIST_DIR}/../support/portable_ops.cmake)
if(NOT TARGET kernel_stress)
  find_path(MPFR_INCLUDE_DIR mpfr.h REQUIRED)
  find_library(MPFR_LIBRARY mpfr REQUIRED)
  find_library(GMP_LIBRARY gmp REQUIRED)
  add_library(torbanix_mpfr INTERFACE)
  target_include_directories(torbanix_mpfr INTERFACE ${MPFR_INCLUDE_DIR})
  target_link_libraries(torbanix_mpfr INTERFACE ${MPFR_LIBRARY} ${GMP_LIBRARY})
  add_executable(kernel_stress ${CMAKE_CURRENT_LIST_DIR}/kernel_stress.cpp)
  target_link_libraries(kernel_stress PRIVATE torbanix_core torbanix_portable_ops torbanix_mpfr)
endif()
