# Animated WebP playback: loading and composing every frame of a 100-frame 1000 x 1000 WebP,
# the first frame, and the memory the frames hold.
glimmora_add_bench(bench_animation_webp SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_animation_webp.cpp
  LIBS glimmora_view_render Qt6::Gui)
target_include_directories(bench_animation_webp PRIVATE ${CMAKE_SOURCE_DIR}/tests)
