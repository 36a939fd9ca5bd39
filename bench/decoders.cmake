# Decoders of the imaging layer: JPEG full and DCT-scaled against plain TurboJPEG, PNG and BMP.
glimmora_add_bench(bench_decoders SOURCES ${CMAKE_CURRENT_LIST_DIR}/decoders_bench.cpp
  LIBS glimmora_imaging Qt6::Core)
