# Still WebP decodes: our reduced (fit) and cropped (zoom rectangle) decodes against libwebp's own
# scaled, threaded decode from memory, the floor of a fit.
glimmora_add_bench(bench_webp_decode SOURCES ${CMAKE_CURRENT_LIST_DIR}/webp_decode_bench.cpp
  LIBS glimmora_imaging Qt6::Core)
