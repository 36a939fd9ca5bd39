# The widget layer: composing the update rectangle off-screen and copying it to the window.
glimmora_add_bench(bench_widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/widgets_bench.cpp
  LIBS glimmora_widgets Qt6::Widgets)
