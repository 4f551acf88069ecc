# The portable kernel's extended expressions against MPFR and the x87:
# kernel_ops_stress_ci runs a bounded count with every test run. A long run
# uses the optimised build of the benchmarks:
#   cmake --preset bench && cmake --build --preset bench --target kernel_stress
#   build/bench/bench/kernel_stress --cases=2500000000 --threads=6 --seed=7 --reference=x87
include(${CMAKE_CURRENT_LIST_DIR}/kernel_stress.cmake)
add_test(NAME kernel_ops_stress_ci COMMAND kernel_stress --cases=10000000 --threads=2)
set_tests_properties(kernel_ops_stress_ci PROPERTIES LABELS "unit;stress" TIMEOUT 900)

# The hand-picked hard cases in the unit tests use the same references.
target_include_directories(unit_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(unit_tests PRIVATE torbanix_mpfr)
