# Fuzz targets: one source each, entered through LLVMFuzzerTestOneInput.
#
# Ordinary builds link each with replay_main.cpp into a plain program that
# runs every file of its corpus folder (fuzz/corpus/<name>/) and its crashers;
# CTest runs it under label fuzz, so the suite's sanitizers see every input.
#
# With clang and -DLARKSPIRE_FUZZ=ON the library is built with coverage for
# libFuzzer and each target links its driver instead (build the `fuzzers`
# target; see the README). fuzz/dict/ holds libFuzzer dictionaries (-dict=)
# for the targets that read a text format.
option(LARKSPIRE_FUZZ "Link the fuzz targets with libFuzzer (clang only)" OFF)

if(LARKSPIRE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "LARKSPIRE_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++")
    endif()
    target_compile_options(larkspire_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

add_custom_target(fuzzers)

# larkspire_add_fuzzer(<name> [BASE <lib>] [CRASHERS <files relative to tests/>])
# builds fuzz_<name> from fuzz/<name>_fuzz.cpp.
function(larkspire_add_fuzzer name)
    cmake_parse_arguments(ARG "" "BASE" "CRASHERS" ${ARGN})
    if(NOT ARG_BASE)
        set(ARG_BASE framework)
    endif()
    set(target fuzz_${name})
    if(LARKSPIRE_FUZZ)
        add_executable(${target} fuzz/${name}_fuzz.cpp)
        target_link_options(${target} PRIVATE -fsanitize=fuzzer)
        # Targets may then add a custom mutator over libFuzzer's own.
        target_compile_definitions(${target} PRIVATE LARKSPIRE_LIBFUZZER=1)
    else()
        add_executable(${target} fuzz/${name}_fuzz.cpp fuzz/replay_main.cpp)
    endif()
    target_link_libraries(${target} PRIVATE ${ARG_BASE})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    add_dependencies(fuzzers ${target})

    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
    if(LARKSPIRE_FUZZ)
        # Given -runs=0 and a folder, libFuzzer only executes what is in it.
        add_test(NAME ${target} COMMAND ${target} -runs=0 ${corpus})
    else()
        set(crashers)
        foreach(crasher IN LISTS ARG_CRASHERS)
            list(APPEND crashers ${CMAKE_CURRENT_SOURCE_DIR}/${crasher})
        endforeach()
        add_test(NAME ${target} COMMAND ${target} ${corpus} ${crashers})
    endif()
    set_tests_properties(${target} PROPERTIES LABELS fuzz)
endfunction()

larkspire_add_fuzzer(inflate_channel)
larkspire_add_fuzzer(input_streams)
larkspire_add_fuzzer(string_forms CRASHERS
    platform/crashers/scan_hex_overflow_with_minus.bin)
larkspire_add_fuzzer(text_conv CRASHERS
    framework/crashers/collapse_crlf_quadratic_in_pairs.bin)
larkspire_add_fuzzer(plist_reader)
larkspire_add_fuzzer(code_page BASE platform)
larkspire_add_fuzzer(object_stream BASE engine)
larkspire_add_fuzzer(gif_reader BASE engine CRASHERS
    codecs/crashers/frame_of_2e28_pixels_without_data.gif)
larkspire_add_fuzzer(jpeg_reader BASE engine)
larkspire_add_fuzzer(read_document BASE engine CRASHERS
    data/pngsuite
    reader/crashers/text_chunk_buffered_at_declared_length.png
    reader/crashers/canvas_image_past_the_pixel_limit.png)
larkspire_add_fuzzer(native_outline BASE engine)

# Writes the seeds the fixture writers make; built on request only.
find_library(GIF_LIBRARY gif REQUIRED)
add_executable(write_fuzz_seeds EXCLUDE_FROM_ALL fuzz/write_fuzz_seeds.cpp)
target_link_libraries(write_fuzz_seeds PRIVATE engine ${GIF_LIBRARY})
target_include_directories(write_fuzz_seeds PRIVATE ${PROJECT_SOURCE_DIR}/tests)
