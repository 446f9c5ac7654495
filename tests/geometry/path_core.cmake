# Path engine core: arenas, paths, conditioning, root solvers, the path holder.
larkspire_add_test(path_core_test LABEL geometry SOURCES
    geometry/path_arena_test.cpp
    geometry/path_engine_test.cpp
    geometry/path_conditioning_test.cpp
    geometry/path_numeric_test.cpp
    geometry/apu_path_test.cpp
)
