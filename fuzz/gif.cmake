# Any bytes loaded as a GIF: every frame decoded and made into a bitmap.
velcor_add_fuzzer(gif_load_fuzzer SOURCES gif_load_fuzzer.cpp DEPS gif)
# Any code stream decoded by the LZW decoder and by the plain reference decoder of the tests;
# the two must agree.
velcor_add_fuzzer(gif_lzw_fuzzer SOURCES gif_lzw_fuzzer.cpp DEPS gif)
target_include_directories(gif_lzw_fuzzer PRIVATE ${PROJECT_SOURCE_DIR}/tests)
