# The fuzzers' findings in the framework layer, read back from crashers/.
larkspire_add_test(framework_crashers_test LABEL framework BASE framework SOURCES
    framework/crashers_test.cpp
)
target_compile_definitions(framework_crashers_test PRIVATE
    LARKSPIRE_CRASHERS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/framework/crashers")
