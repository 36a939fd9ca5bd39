# Screen watcher for whole-program timings of the viewer and its peers under Xvfb
# (bench/viewer_startup.sh, bench/viewer_stepping.sh).
find_package(X11 QUIET)
if(X11_FOUND AND X11_Xext_FOUND)
  add_executable(viewer_screen_watch ${CMAKE_CURRENT_LIST_DIR}/viewer_stepping.cpp)
  target_include_directories(viewer_screen_watch PRIVATE ${X11_INCLUDE_DIR})
  target_link_libraries(viewer_screen_watch PRIVATE ${X11_LIBRARIES} ${X11_Xext_LIB})
  set_target_properties(viewer_screen_watch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
