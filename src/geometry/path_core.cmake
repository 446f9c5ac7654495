# Path engine: paths, contours, arenas, conditioning and root solvers.
list(APPEND ENGINE_SOURCES
    geometry/path_arena.cpp
    geometry/path_engine.cpp
    geometry/path_conditioning.cpp
    geometry/path_numeric.cpp
    geometry/apu_path.cpp
)
