# Stepping to the next 24-megapixel photo of a folder, with and without its thumbnail prepared.
glimmora_add_bench(bench_prerender SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_prerender.cpp
  LIBS glimmora_view_render glimmora_decode glimmora_platform_shell PkgConfig::TURBOJPEG Qt6::Gui)
