# Still GIF fit: giflib's line decode of the whole raster (the floor of a fit render) against our
# first frame read in rows and our fit through the banded scaler.
glimmora_add_bench(bench_gif_decode SOURCES ${CMAKE_CURRENT_LIST_DIR}/gif_decode_bench.cpp
  LIBS glimmora_imaging Qt6::Core PkgConfig::GIF)
