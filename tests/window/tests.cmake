# The window host for real: the program in an SDL window on a virtual X
# display (Xvfb), keys typed with xdotool, the window photographed and
# compared with the headless recording of the same keys, the speaker written
# to a file by SDL's disk audio driver. A case is skipped (77) when the build
# has no window host or the machine lacks Xvfb, xdotool, xprop or ImageMagick
# (and the full-screen case without openbox: on X, full screen is the window
# manager's business).
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND)
  foreach(window_case screens smooth chord close fullscreen repeat blink growing no-display)
    add_test(NAME window_${window_case}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/window_test.py
                     $<TARGET_FILE:torbanix> ${window_case} --have-sdl=${TORBANIX_HAVE_SDL})
    set_tests_properties(window_${window_case} PROPERTIES
      SKIP_RETURN_CODE 77 LABELS window TIMEOUT 900)
  endforeach()
  # The window as a desktop program: size, pointer, icon, PrintScreen and F12, --speed.
  foreach(desktop_case clamp pointer icon print-screen second-key quiet-terminal speed)
    add_test(NAME window_${desktop_case}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/desktop_window_test.py
                     $<TARGET_FILE:torbanix> ${desktop_case} --have-sdl=${TORBANIX_HAVE_SDL})
    set_tests_properties(window_${desktop_case} PROPERTIES
      SKIP_RETURN_CODE 77 LABELS window TIMEOUT 900)
  endforeach()
  # The explorer in its window: wheel, drags, keys, undo, window shapes, refusals.
  foreach(explore_case wheel drag keys undo shape refusals)
    add_test(NAME window_explore_${explore_case}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/explore_window_test.py
                     $<TARGET_FILE:torbanix> ${explore_case} --have-sdl=${TORBANIX_HAVE_SDL})
    set_tests_properties(window_explore_${explore_case} PROPERTIES
      SKIP_RETURN_CODE 77 LABELS window TIMEOUT 900)
  endforeach()
endif()
