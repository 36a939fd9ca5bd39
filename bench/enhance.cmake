# Building the fit frame of a 24-megapixel JPEG with and without each enhancement.
glimmora_add_bench(bench_enhance SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_enhance.cpp
  LIBS glimmora_view_render glimmora_decode glimmora_image Qt6::Gui)
