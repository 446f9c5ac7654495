larkspire_add_test(codecs_interfaces_test LABEL codecs SOURCES
    codecs/image_codecs_test.cpp
)
larkspire_add_test(codecs_jpeg_test LABEL codecs SOURCES
    codecs/jpeg_codecs_test.cpp
    codecs/jpeg_quality_test.cpp
    codecs/jpeg_quantise_test.cpp
    codecs/jpeg_rgb_output_test.cpp
    codecs/jpeg_selective_encoder_test.cpp
)
larkspire_add_test(codecs_model_test LABEL codecs SOURCES
    codecs/codec_model_test.cpp
)
target_compile_definitions(codecs_model_test PRIVATE
    LARKSPIRE_CODEC_MODEL_CASES="${PROJECT_SOURCE_DIR}/tests/data/codec_model/cases.txt")
find_package(PkgConfig)
find_library(GIF_LIBRARY gif REQUIRED)
larkspire_add_test(codecs_gif_test LABEL codecs SOURCES
    codecs/gif_lzw_test.cpp
    codecs/gif_reader_test.cpp
    codecs/gif_writer_test.cpp
    LIBS ${GIF_LIBRARY}
)
