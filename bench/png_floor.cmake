# The floor of a PNG decode: libpng, libspng (when present), zlib alone and libdeflate whole,
# each on one thread with the rows discarded, beside our own rows.
#   build/release/bench/bench_png_floor [--benchmark_repetitions=5] FILE.png
pkg_check_modules(SPNG QUIET IMPORTED_TARGET spng)
pkg_check_modules(LIBDEFLATE QUIET IMPORTED_TARGET libdeflate)
if(LIBDEFLATE_FOUND)
  glimmora_add_bench(bench_png_floor SOURCES ${CMAKE_CURRENT_LIST_DIR}/png_floor_bench.cpp
    LIBS glimmora_imaging Qt6::Core PkgConfig::LIBDEFLATE)
  if(SPNG_FOUND)
    target_link_libraries(bench_png_floor PRIVATE PkgConfig::SPNG)
    target_compile_definitions(bench_png_floor PRIVATE GLIMMORA_BENCH_SPNG)
  endif()
endif()
