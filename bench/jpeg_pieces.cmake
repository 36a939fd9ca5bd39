# Baseline JPEG decoded in pieces: the pass over the Huffman codes alone, and our fit render
# with pieces against one pass, on one file.
#   GLIMMORA_BENCH_JPEG=FILE build/release/bench/bench_jpeg_pieces
glimmora_add_bench(bench_jpeg_pieces SOURCES ${CMAKE_CURRENT_LIST_DIR}/jpeg_pieces_bench.cpp
  LIBS glimmora_decode glimmora_image Qt6::Gui)
