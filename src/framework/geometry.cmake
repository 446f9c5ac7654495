# Points, rectangles, quads, colour helpers and the transform matrix.
set(GEOMETRY_HELPER_SOURCES
    framework/math_utils.cpp
    framework/geometry.cpp
    framework/color.cpp
    framework/matrix.cpp
    framework/value_holders.cpp
)
list(APPEND FRAMEWORK_SOURCES ${GEOMETRY_HELPER_SOURCES})
