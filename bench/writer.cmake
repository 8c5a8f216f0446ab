find_package(GIF REQUIRED)
velcor_add_bench(bench_gif_encode
    SOURCES GIFEncodeBench.cpp
    DEPS gif GIF::GIF)
velcor_add_bench(bench_color_reducer
    SOURCES ColorReducerBench.cpp
    DEPS platform_graphics)
