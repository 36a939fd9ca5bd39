# A quarter turn saved into a 24-megapixel JPEG with rotate_auto_save on: the viewer's in-place
# tag update against exiv2 rewriting the file's metadata and against the whole picture encoded
# anew, side by side in one run.
glimmora_add_bench(bench_rotate_save SOURCES ${CMAKE_CURRENT_LIST_DIR}/rotate_save_bench.cpp
  LIBS glimmora_decode glimmora_view_render PkgConfig::TURBOJPEG PkgConfig::EXIV2 Qt6::Core)
