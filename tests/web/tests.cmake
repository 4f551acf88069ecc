# The web page for real: the page of the `web` preset (build/web), built
# first by web_page_build, served on 127.0.0.1 and shown by Debian's headless
# chromium, driven through its DevTools protocol, keys typed as key events (or
# a phone's touches), the canvas compared with the headless recording of the
# same keys and the snapshots with `torbanix render`'s files. A case is
# skipped (77) when the page could not be built (no emscripten) or there is
# no chromium.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND)
  add_test(NAME web_page_build
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/build_page.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(web_page_build PROPERTIES
    SKIP_RETURN_CODE 77 LABELS web TIMEOUT 1500 FIXTURES_SETUP web_page)
  foreach(web_case session snapshots adapters page views one_thread phone)
    add_test(NAME web_${web_case}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/web_test.py
                     $<TARGET_FILE:torbanix> ${PROJECT_SOURCE_DIR}/build/web ${web_case})
    # One browser at a time: each computes pictures on every core, and a
    # machine with two cores would otherwise starve them all.
    set_tests_properties(web_${web_case} PROPERTIES
      SKIP_RETURN_CODE 77 LABELS web TIMEOUT 1500 RESOURCE_LOCK web_browser
      FIXTURES_REQUIRED web_page)
  endforeach()
  # The web explorer (explore.html): touch, the address, saving.
  foreach(explore_case touch address save)
    add_test(NAME web_explore_${explore_case}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/explore_web_test.py
                     $<TARGET_FILE:torbanix> ${PROJECT_SOURCE_DIR}/build/web ${explore_case})
    set_tests_properties(web_explore_${explore_case} PROPERTIES
      SKIP_RETURN_CODE 77 LABELS web TIMEOUT 1500 RESOURCE_LOCK web_browser
      FIXTURES_REQUIRED web_page)
  endforeach()
  # The page's kernel in node against MPFR and the x87 (the long run by hand:
  # tests/stress/kernel_stress_web.sh with more cases and other seeds).
  add_test(NAME web_kernel_stress
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/../stress/kernel_stress_web.sh
                   $<TARGET_FILE:kernel_stress> ${PROJECT_SOURCE_DIR}/build/web)
  set_tests_properties(web_kernel_stress PROPERTIES
    SKIP_RETURN_CODE 77 LABELS "web;stress" TIMEOUT 900 FIXTURES_REQUIRED web_page)
endif()
