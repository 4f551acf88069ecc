# Random sessions: the real binary, headless, on seeded random key sequences.
# CI runs a small count; `ctest --preset soak` (TORBANIX_SOAK_SESSIONS=2000)
# a large one. TORBANIX_SOAK_SEED=N replays from seed N.
add_executable(soak_tests ${CMAKE_CURRENT_LIST_DIR}/soak_test.cpp
                          ${CMAKE_CURRENT_LIST_DIR}/../scenario/scenario_support.cpp)
target_include_directories(soak_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../scenario)
target_link_libraries(soak_tests PRIVATE torbanix_core GTest::gtest GTest::gmock GTest::gtest_main)
target_compile_definitions(soak_tests PRIVATE
  TORBANIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  TORBANIX_BINARY="$<TARGET_FILE:torbanix>")
add_dependencies(soak_tests torbanix)
add_test(NAME soak_random_sessions COMMAND soak_tests)
set_tests_properties(soak_random_sessions PROPERTIES LABELS soak TIMEOUT 1500)
