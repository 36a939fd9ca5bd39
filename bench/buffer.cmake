# The image buffer (effects, drawing, filling from a source) and the task queue's hand-back.
glimmora_add_bench(bench_buffer SOURCES ${CMAKE_CURRENT_LIST_DIR}/buffer_bench.cpp
  LIBS glimmora_image glimmora_view_render Qt6::Gui)
