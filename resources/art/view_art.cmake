# The image view's pictures (arrow strip, loading spinner, tip plate, welcome slogan and open
# button), drawn by our own generator at 1x and 2x into the staged resources/.
add_executable(glimmora_view_art ${CMAKE_CURRENT_LIST_DIR}/view_art.cpp)
target_link_libraries(glimmora_view_art PRIVATE Qt6::Gui)
set_target_properties(glimmora_view_art PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(GLIMMORA_VIEW_ART_FILES "")
foreach(name turn_page_indicator loading not_exist_bg home_slogan home_open)
  list(APPEND GLIMMORA_VIEW_ART_FILES ${GLIMMORA_STAGE_DIR}/resources/${name}.png
                                      ${GLIMMORA_STAGE_DIR}/resources/${name}@2x.png)
endforeach()
add_custom_command(
  OUTPUT ${GLIMMORA_VIEW_ART_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GLIMMORA_STAGE_DIR}/resources
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:glimmora_view_art>
          ${GLIMMORA_STAGE_DIR}/resources
  DEPENDS glimmora_view_art
  COMMENT "Drawing the image view's pictures"
  VERBATIM)
list(APPEND GLIMMORA_GENERATED_PICTURES ${GLIMMORA_VIEW_ART_FILES})
