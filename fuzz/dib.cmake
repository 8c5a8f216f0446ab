# fuzz_dib: arbitrary bytes through TDIB::LoadFromStream, every row, and back out.
velcor_add_fuzzer(fuzz_dib SOURCES ${CMAKE_CURRENT_LIST_DIR}/DIBLoadFuzzer.cpp DEPS dib)
