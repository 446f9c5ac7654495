# Points, rectangles, quads, colour models, the transform matrix and the
# small value helpers.
set(COLOR_REFERENCE_INC ${CMAKE_CURRENT_BINARY_DIR}/framework/data/color_reference.inc)
set(COLOR_REFERENCE_GEN ${CMAKE_CURRENT_SOURCE_DIR}/framework/data/gen_color_reference.py)
# Expected colour-model values come from Python's colorsys at build time.
add_custom_command(OUTPUT ${COLOR_REFERENCE_INC}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/framework/data
    COMMAND ${Python3_EXECUTABLE} ${COLOR_REFERENCE_GEN} ${COLOR_REFERENCE_INC} 4000
    DEPENDS ${COLOR_REFERENCE_GEN}
    COMMENT "Colour-model reference table from Python's colorsys")

larkspire_add_test(framework_geometry_test LABEL framework BASE framework SOURCES
    framework/math_utils_test.cpp
    framework/geometry_test.cpp
    framework/color_test.cpp
    framework/matrix_test.cpp
    framework/value_holders_test.cpp
    framework/temp_array_test.cpp
    ${COLOR_REFERENCE_INC}
)
target_include_directories(framework_geometry_test PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
