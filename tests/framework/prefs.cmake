# Tests of this topic: larkspire_add_test(<target> LABEL <subsystem> SOURCES ...).
larkspire_add_test(framework_prefs_test LABEL framework BASE framework SOURCES
    framework/plist_test.cpp
    framework/prefs_test.cpp
)
target_compile_definitions(framework_prefs_test PRIVATE
    LARKSPIRE_PYTHON="${Python3_EXECUTABLE}"
    LARKSPIRE_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/framework/data")

# The embedded lists' kinds and counts, read by Python's own XML parser.
add_test(NAME framework_pref_lists COMMAND ${Python3_EXECUTABLE}
    ${CMAKE_CURRENT_SOURCE_DIR}/framework/data/check_pref_lists.py
    ${PROJECT_SOURCE_DIR}/src/resources/prefs_1001.plist
    ${PROJECT_SOURCE_DIR}/src/resources/prefs_1002.plist)
set_tests_properties(framework_pref_lists PROPERTIES LABELS framework)
