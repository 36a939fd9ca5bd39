# Halving a zoom frame for a draw below half size.
glimmora_add_bench(bench_halving SOURCES ${CMAKE_CURRENT_LIST_DIR}/halving_bench.cpp LIBS glimmora_view_render)
