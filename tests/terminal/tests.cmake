# The terminal host for real: the binary runs inside tmux, keys are typed with
# send-keys and the screen is read back with capture-pane. Each case skips
# (status 77) when tmux is not installed.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  foreach(terminal_case form colors256 sigterm crash_signal interrupt too_small
                        message_after_restore growing default_host display_gone sound print_screen
                        menu_blink channel_text text_centred form_80x24 linux_console suspend
                        screenshot_race
                        no_window_library)
    add_test(NAME terminal_${terminal_case}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/terminal_session.py
                     $<TARGET_FILE:torbanix> ${terminal_case})
    set_tests_properties(terminal_${terminal_case} PROPERTIES
                         SKIP_RETURN_CODE 77 LABELS terminal TIMEOUT 300)
  endforeach()
endif()

# Pictures at the terminal's pixel resolution: the kitty protocol on a
# pseudo-terminal that answers as kitty does, and sixel in xterm -ti vt340
# under Xvfb (80x25, and 120x40, where the picture fills the terminal); all
# compared with the headless recording.
if(Python3_Interpreter_FOUND)
  foreach(graphics_case kitty sixel sixel-large)
    add_test(NAME terminal_graphics_${graphics_case}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/terminal_graphics.py
                     $<TARGET_FILE:torbanix> ${graphics_case})
    set_tests_properties(terminal_graphics_${graphics_case} PROPERTIES
                         SKIP_RETURN_CODE 77 LABELS terminal TIMEOUT 300)
  endforeach()
endif()

# The explorer in the terminal: half blocks, keys and SGR mouse reports, the
# saved picture against render of the printed command.
if(Python3_Interpreter_FOUND)
  add_test(NAME terminal_explore_keys_and_mouse
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/explore_terminal_test.py
                   $<TARGET_FILE:torbanix> keys-and-mouse)
  set_tests_properties(terminal_explore_keys_and_mouse PROPERTIES
                       SKIP_RETURN_CODE 77 LABELS terminal TIMEOUT 300)
endif()
