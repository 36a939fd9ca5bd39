# The folder image list: collecting and sorting a folder of 10 000 pictures (bench/bench_folder.sh
# times it against `ls -v` on the same folder).
glimmora_add_bench(bench_folder SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_folder.cpp
  LIBS glimmora_folder glimmora_platform_shell Qt6::Core)
