# Skinned windows: building a dialog from its skin, and its first paint.
glimmora_add_bench(bench_skin SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_bench.cpp LIBS glimmora_popup_dialog)
target_compile_definitions(bench_skin PRIVATE GLIMMORA_STAGE_DIR="${GLIMMORA_STAGE_DIR}")
add_dependencies(bench_skin glimmora_stage_data)
