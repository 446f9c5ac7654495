find_package(PNG REQUIRED)

# The engine, the illustration-host importer and its walk, over documents
# built directly (host/import_documents.h) and a recording host.
larkspire_add_test(host_import_test LABEL host BASE host SOURCES
    host/built_once_test.cpp
    host/engine_test.cpp
    host/import_walk_test.cpp
    host/plain_png_import_test.cpp
    host/layered_import_test.cpp
    LIBS PNG::PNG
)

# The illustration host's translation of elements, paths and attributes:
# hand-worked call sequences, an independent model's tables and fixture
# documents read by the document reader.
larkspire_add_test(host_translation_test LABEL host BASE host SOURCES
    host/ambrel_model_test.cpp
    host/element_translation_test.cpp
    host/text_translation_test.cpp
    host/text_file_import_test.cpp
    host/translation_random_test.cpp
    host/vector_import_test.cpp
)
target_compile_definitions(host_translation_test PRIVATE
    LARKSPIRE_HOST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/host/data")

# The imaging interface over fixture documents; transforms against the image
# operations they stand on.
larkspire_add_test(host_imaging_test LABEL host BASE host SOURCES
    host/imaging_test.cpp
    LIBS PNG::PNG gif
)

# The built library loaded through dlopen, as a host loads it. The leak
# checker's walk of thread-local blocks at exit misreads the block of a
# library loaded with dlopen (GCC 12's runtime on this glibc) and crashes,
# depending on the program's layout; without that walk an object held only
# by thread-local storage would be reported as a leak, never one hidden.
larkspire_add_test(host_exports_test LABEL host BASE platform SOURCES
    host/exports_test.cpp
    LIBS ${CMAKE_DL_LIBS}
    ENVIRONMENT LSAN_OPTIONS=use_tls=0)
target_compile_definitions(host_exports_test PRIVATE LARKSPIRE_LIBRARY="$<TARGET_FILE:larkspire>")
target_include_directories(host_exports_test PRIVATE ${PROJECT_SOURCE_DIR}/src)
add_dependencies(host_exports_test larkspire)

# The host program run on its sample; images decoded by libpng.
larkspire_add_test(host_program_test LABEL host BASE platform SOURCES
    host/import_program_test.cpp
    LIBS PNG::PNG)
target_compile_definitions(host_program_test PRIVATE LARKSPIRE_IMPORT_PROGRAM="$<TARGET_FILE:larkspire-import>")
add_dependencies(host_program_test larkspire-import)

# larkspire-convert run as the README runs it; its PNGs decoded by libpng and
# compared with the renderer in this process.
larkspire_add_test(host_convert_test LABEL host BASE host SOURCES
    host/convert_program_test.cpp
    LIBS PNG::PNG)
target_compile_definitions(host_convert_test PRIVATE LARKSPIRE_CONVERT_PROGRAM="$<TARGET_FILE:larkspire-convert>")
add_dependencies(host_convert_test larkspire-convert)

# The effect interface over in-memory host bitmaps, against the filters and
# effects run directly.
larkspire_add_test(host_effect_test LABEL host BASE host SOURCES
    host/effect_interface_test.cpp
    host/effect_cases_test.cpp
)

# The animation-host importer: modules, settings and their dialog, the walk,
# over fixture files and a recording host; the independent model's cases in
# host/data/animation_model.
larkspire_add_test(host_animation_test LABEL host BASE host SOURCES
    host/animation_plugin_test.cpp
    host/animation_walk_test.cpp
    host/animation_translation_test.cpp
    LIBS PNG::PNG
)
target_compile_definitions(host_animation_test PRIVATE
    LARKSPIRE_ANIMATION_MODEL_CASES="${PROJECT_SOURCE_DIR}/tests/host/data/animation_model/expectations.txt")

# The effect interface through the dlopened library's entry point, against
# the engine registry's effects applied in this process.
larkspire_add_test(host_effect_entry_test LABEL host BASE host SOURCES
    host/effect_entry_test.cpp
    LIBS ${CMAKE_DL_LIBS})
target_compile_definitions(host_effect_entry_test PRIVATE LARKSPIRE_LIBRARY="$<TARGET_FILE:larkspire>")
add_dependencies(host_effect_entry_test larkspire)

# larkspire-effect run as the README runs it; its PNGs decoded by libpng and
# compared with the effect interface in this process.
larkspire_add_test(host_effect_program_test LABEL host BASE host SOURCES
    host/effect_program_test.cpp
    LIBS PNG::PNG)
target_compile_definitions(host_effect_program_test PRIVATE LARKSPIRE_EFFECT_PROGRAM="$<TARGET_FILE:larkspire-effect>")
add_dependencies(host_effect_program_test larkspire-effect)
