# bench_dib: writing and reading a 24-bit strip of about 100 MB as a ".dib" file, side by side
# with plain fwrite/fread of the same bytes.
velcor_add_bench(bench_dib SOURCES ${CMAKE_CURRENT_LIST_DIR}/DIBFileBench.cpp DEPS dib)
