# The fuzzers' findings in the platform layer, read back from crashers/.
larkspire_add_test(platform_crashers_test LABEL platform BASE platform SOURCES
    platform/crashers_test.cpp
)
target_compile_definitions(platform_crashers_test PRIVATE
    LARKSPIRE_CRASHERS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/platform/crashers")
