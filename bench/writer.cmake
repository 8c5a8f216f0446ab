find_package(GIF REQUIRED)
velcor_add_bench(bench_gif_encode
    SOURCES GIFEncodeBench.cpp
    DEPS gif GIF::GIF)
velcor_add_bench(bench_color_reducer
    SOURCES ColorReducerBench.cpp
    DEPS platform_graphics)
# Strip files per frame as the frame count grows, against a plain giflib program.
velcor_add_bench(bench_strip_writer
    SOURCES StripWriterBench.cpp
    DEPS cli_commands GIF::GIF)
