# Points, rectangles, quads, colour helpers and the transform matrix.
set(GEOMETRY_HELPER_SOURCES
    framework/math_utils.cpp
    framework/geometry.cpp
    framework/color.cpp
    framework/matrix.cpp
    framework/value_holders.cpp
)
list(APPEND FRAMEWORK_SOURCES ${GEOMETRY_HELPER_SOURCES})
# These files turn untrusted doubles into integers; -fsanitize=undefined
# leaves float-to-int overflow unchecked in g++, so ask for it here.
if(LARKSPIRE_SANITIZE)
    set_source_files_properties(${GEOMETRY_HELPER_SOURCES} PROPERTIES
        COMPILE_OPTIONS -fsanitize=float-cast-overflow)
endif()
