# Random sessions: the real binary, headless, on seeded random key sequences.
# `soak_random_sessions_ci` runs a small count with every test run;
# `soak_random_sessions` (labels soak and slow, so only `ctest --preset soak`
# or `ctest -L soak` runs it) a large one: 2000 sessions, or
# TORBANIX_SOAK_SESSIONS. TORBANIX_SOAK_SEED=S starts from seed S.
add_executable(soak_tests ${CMAKE_CURRENT_LIST_DIR}/soak_test.cpp
                          ${CMAKE_CURRENT_LIST_DIR}/../scenario/scenario_support.cpp)
target_include_directories(soak_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../scenario
                                              ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(soak_tests PRIVATE torbanix_core GTest::gtest GTest::gmock)
target_compile_definitions(soak_tests PRIVATE
  TORBANIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  TORBANIX_BINARY="$<TARGET_FILE:torbanix>")
add_dependencies(soak_tests torbanix)

add_test(NAME soak_random_sessions_ci COMMAND soak_tests --sessions=24 --seed=1)
# The CI count is fixed: a soak count set in the environment is not for it.
set_tests_properties(soak_random_sessions_ci PROPERTIES LABELS "scenario;robust" TIMEOUT 900
  ENVIRONMENT_MODIFICATION "TORBANIX_SOAK_SESSIONS=unset:;TORBANIX_SOAK_SEED=unset:")

add_test(NAME soak_random_sessions COMMAND soak_tests --sessions=2000 --seed=1000)
set_tests_properties(soak_random_sessions PROPERTIES LABELS "soak;slow" TIMEOUT 0)

# A save interrupted by SIGTERM or SIGINT in the terminal host (tmux) and in
# the window host (Xvfb); each case skips (77) where its tools are missing.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND)
  foreach(interrupted_case terminal-sigterm terminal-sigint window-sigterm window-sigint
                          window-sigterm-twice)
    add_test(NAME interrupted_save_${interrupted_case}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/interrupted_hosts.py
                     $<TARGET_FILE:torbanix> ${interrupted_case} --have-sdl=${TORBANIX_HAVE_SDL})
    set_tests_properties(interrupted_save_${interrupted_case} PROPERTIES
      SKIP_RETURN_CODE 77 LABELS "robust" TIMEOUT 900)
  endforeach()
endif()
