# The committed ROM font table is what tools/make_font_rom.py makes from the
# installed font (skipped when the font package is absent).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME font_rom_matches_generator
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_font_rom.py --check
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(font_rom_matches_generator PROPERTIES SKIP_RETURN_CODE 77 LABELS font)
endif()
