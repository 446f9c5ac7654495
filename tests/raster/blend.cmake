# Tests of this topic: larkspire_add_test(<target> LABEL <subsystem> SOURCES ...).
larkspire_add_test(raster_blend_test LABEL raster SOURCES
    raster/blend_pixel_evaluator.cpp
    raster/compositing_tables_test.cpp
    raster/blend_modes_test.cpp
    raster/blend_kernels_test.cpp
    raster/blend_imagemagick_test.cpp
    raster/blend_processors_test.cpp
    raster/blend_processors_tiling_test.cpp
)

# The vectorised kernel objects (the engine's, and the framework's SSE2
# fills and check sums) hold code for their ISA only inside their own
# kernels (tools/check_kernel_isolation.py).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
    add_test(NAME kernel_isolation COMMAND ${Python3_EXECUTABLE}
        ${PROJECT_SOURCE_DIR}/tools/check_kernel_isolation.py ${CMAKE_BINARY_DIR}/compile_commands.json
        "$<TARGET_OBJECTS:engine>;$<TARGET_OBJECTS:framework>")
    set_tests_properties(kernel_isolation PROPERTIES LABELS "raster;layout")
endif()

# In an optimised GCC build the blend kernels' row loops call none of their
# steps out of line (tools/check_kernel_inlining.py); the sanitizer build's
# -O1 inlines less and is left out.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND CMAKE_BUILD_TYPE STREQUAL "Release")
    add_test(NAME kernel_inlining COMMAND ${Python3_EXECUTABLE}
        ${PROJECT_SOURCE_DIR}/tools/check_kernel_inlining.py "$<TARGET_OBJECTS:engine>")
    set_tests_properties(kernel_inlining PROPERTIES LABELS "raster;layout")
endif()
