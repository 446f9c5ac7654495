# Points, rectangles, quads, colour helpers and the transform matrix.
set(GEOMETRY_HELPER_SOURCES
    framework/geometry/math_utils.cpp
    framework/geometry/geometry.cpp
    framework/geometry/color.cpp
    framework/geometry/matrix.cpp
    framework/geometry/value_holders.cpp
)
list(APPEND FRAMEWORK_SOURCES ${GEOMETRY_HELPER_SOURCES})
