# The image view: painting a full 1600 x 900 view, an arrow strip, one fade step, a wheel notch.
glimmora_add_bench(bench_image_view SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_view_bench.cpp
  LIBS glimmora_image_view Qt6::Widgets)
target_compile_definitions(bench_image_view PRIVATE GLIMMORA_STAGE_DIR="${GLIMMORA_STAGE_DIR}")
add_dependencies(bench_image_view glimmora_stage_data)
