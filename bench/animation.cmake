# Animation playback: decoding and composing every frame of a 200-frame 1000 x 1000 GIF, one
# tick (rotate + scaled redraw), then the memory the frames hold and the timer's accuracy
# against the frame delays over a few loops of real playback.
glimmora_add_bench(bench_animation SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_animation.cpp
  LIBS glimmora_view_render Qt6::Gui)
target_include_directories(bench_animation PRIVATE ${CMAKE_SOURCE_DIR}/tests)
