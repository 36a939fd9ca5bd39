glimmora_add_bench(bench_log SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/log_bench.cpp LIBS glimmora_log)
