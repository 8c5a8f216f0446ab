# GIF decoding: Velcor's TGIFImage (LoadFromStream + every frame's bitmap) against Wuffs and
# giflib on every file of the corpus, in the same run. Wuffs and giflib are peers only; Wuffs
# is built from its single-file release in ../shared/peers/wuffs/ and only into the benchmarks.
find_package(GIF REQUIRED)
set(wuffs_release_dir ${PROJECT_SOURCE_DIR}/../shared/peers/wuffs)
add_library(bench_wuffs_gif STATIC WuffsGIFPeer.c)
target_include_directories(bench_wuffs_gif PRIVATE ${wuffs_release_dir})
target_compile_options(bench_wuffs_gif PRIVATE -w)
add_library(bench_gif_decoders STATIC GIFDecoders.cpp)
target_include_directories(bench_gif_decoders PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(bench_gif_decoders PRIVATE VELCOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                      VELCOR_BINARY_DIR="${PROJECT_BINARY_DIR}")
target_link_libraries(bench_gif_decoders PUBLIC gif GIF::GIF bench_wuffs_gif)
velcor_add_bench(bench_gif_decode SOURCES GIFDecodeBench.cpp DEPS bench_gif_decoders)
# One decoding per process, for callgrind (not a benchmark: scripts/run-benchmarks skips it).
add_executable(gif_decode_once GIFDecodeOnce.cpp)
target_link_libraries(gif_decode_once PRIVATE bench_gif_decoders)
