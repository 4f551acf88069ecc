# The stress command of the portable kernel's extended expressions (see
# kernel_stress.cpp); built with the tests and with the benchmarks, whose
# optimised build serves the long runs.
if(NOT TARGET kernel_stress)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(MPFR REQUIRED IMPORTED_TARGET mpfr)
  add_executable(kernel_stress ${CMAKE_CURRENT_LIST_DIR}/kernel_stress.cpp)
  target_link_libraries(kernel_stress PRIVATE torbanix_core PkgConfig::MPFR)
endif()
