# The image reader and writer interfaces, the codec objects, the JPEG coding
# stages over libjpeg, and the writer lookup by export format.
find_package(JPEG REQUIRED)
list(APPEND ENGINE_SOURCES
    codecs/export_writer.cpp
    codecs/gif_codecs.cpp
    codecs/gif_reader.cpp
    codecs/gif_writer.cpp
    codecs/gif_lzw_decoder.cpp
    codecs/gif_lzw_encoder.cpp
    codecs/image_reader.cpp
    codecs/jpeg_codecs.cpp
    codecs/jpeg_quality.cpp
    codecs/jpeg_stream_io.cpp
    codecs/jpeg_quantise.cpp
    codecs/jpeg_rgb_output.cpp
    codecs/jpeg_selective_encoder.cpp
)
list(APPEND ENGINE_DEPENDENCIES JPEG::JPEG)
