# GIF decoding: Velcor's TGIFImage (LoadFromStream + DecodeAll) against giflib's DGifSlurp on
# every file of the shared corpus, in the same run. giflib is the peer only.
find_package(GIF REQUIRED)
velcor_add_bench(bench_gif_decode SOURCES GIFDecodeBench.cpp DEPS gif GIF::GIF)
