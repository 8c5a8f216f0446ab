# bitmap_load_fuzzer: arbitrary bytes through the platform bitmap's loader, saved and loaded again.
velcor_add_fuzzer(bitmap_load_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/BitmapLoadFuzzer.cpp DEPS platform_graphics)
