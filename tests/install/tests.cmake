# The installed tree (cmake --install into a temporary DESTDIR): desktop
# entry, man page, icons, licences. Skipped (77) without the checking tools;
# .ci/run runs the same script strictly.
add_test(NAME install_tree
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_install.sh ${PROJECT_BINARY_DIR})
set_tests_properties(install_tree PROPERTIES SKIP_RETURN_CODE 77 LABELS install TIMEOUT 120)
