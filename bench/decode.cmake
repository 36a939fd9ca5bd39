# Opening, rendering and full decoding of a 24-megapixel photo through the viewer's decoding
# path; bench/decode_render_compare.sh times the whole glimmora-tool program against others.
glimmora_add_bench(bench_decode SOURCES ${CMAKE_CURRENT_LIST_DIR}/decode_bench.cpp
  LIBS glimmora_decode glimmora_image PkgConfig::TURBOJPEG Qt6::Gui)
