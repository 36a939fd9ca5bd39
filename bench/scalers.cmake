# Scalers of the imaging layer against Qt's smooth scaling, single- and multi-threaded.
glimmora_add_bench(bench_scalers SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_scalers.cpp
  LIBS glimmora_imaging Qt6::Gui)
