# The web page for real: the page of the `web` preset (build/web by default)
# served on 127.0.0.1 and shown by Debian's headless chromium, driven through
# its DevTools protocol, keys typed as key events, the canvas compared with
# the headless recording of the same keys. A case is skipped (77) when the
# page was not built or there is no chromium.
set(TORBANIX_WEB_PAGE_DIR "${PROJECT_SOURCE_DIR}/build/web" CACHE PATH
    "The built web page that the browser tests load")
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND)
  foreach(web_case session snapshots adapters page)
    add_test(NAME web_${web_case}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/web_test.py
                     $<TARGET_FILE:torbanix> ${TORBANIX_WEB_PAGE_DIR} ${web_case})
    # One browser at a time: each computes pictures on one thread, and a
    # machine with two cores would otherwise starve them all.
    set_tests_properties(web_${web_case} PROPERTIES
      SKIP_RETURN_CODE 77 LABELS web TIMEOUT 1500 RESOURCE_LOCK web_browser)
  endforeach()
endif()
