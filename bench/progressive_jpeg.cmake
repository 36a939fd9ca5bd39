# Progressive JPEG fit: the floor (libjpeg's single-thread DCT-scaled decode, rows discarded)
# beside our fit render and our first-scan stand-in, on one file.
#   build/release/bench/bench_progressive_jpeg --floor FILE 1920 1080 [RUNS]   prints the floor's median ms
glimmora_add_bench(bench_progressive_jpeg SOURCES ${CMAKE_CURRENT_LIST_DIR}/progressive_jpeg_bench.cpp
  LIBS glimmora_decode glimmora_image PkgConfig::TURBOJPEG PkgConfig::LIBJPEG Qt6::Gui)
