velcor_add_bench(bench_graphics
    SOURCES RasterBench.cpp
    DEPS platform_graphics)
