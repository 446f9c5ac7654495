# Flags every target of the project gets. Exact float results matter in the
# kernels and the path engine, so no contraction into FMA, no fast-math, and
# the same roundings at every optimisation level.
add_library(larkspire_options INTERFACE)
target_compile_options(larkspire_options INTERFACE
    -Wall -Wextra -ffp-contract=off -fno-fast-math)
target_include_directories(larkspire_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
# GCC 12's SLP vectoriser drops a float rounding between two double steps
# (float(a) * k becomes a * k when it packs two such lanes), so a perspective
# mapping would differ by an ulp between -O1 and -O2. The loop vectoriser and
# the kernels' intrinsics are unaffected.
target_compile_options(larkspire_options INTERFACE $<$<CXX_COMPILER_ID:GNU>:-fno-tree-slp-vectorize>)

# g++'s -fsanitize=undefined leaves float-to-int overflow unchecked; the
# library turns untrusted doubles into integers, so ask for it too.
if(LARKSPIRE_SANITIZE)
    target_compile_options(larkspire_options INTERFACE
        -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(larkspire_options INTERFACE
        -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
endif()

if(LARKSPIRE_REFERENCE_KERNELS)
    target_compile_definitions(larkspire_options INTERFACE LARKSPIRE_REFERENCE_KERNELS=1)
endif()
if(LARKSPIRE_SSE2_KERNELS)
    target_compile_definitions(larkspire_options INTERFACE LARKSPIRE_SSE2_KERNELS=1)
endif()
