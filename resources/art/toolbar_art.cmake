# The toolbar's button sprite, the menu bar button and the two logos, drawn by our own
# generator at 1x and 2x into the staged resources/.
add_executable(glimmora_toolbar_art ${CMAKE_CURRENT_LIST_DIR}/toolbar_art.cpp)
target_link_libraries(glimmora_toolbar_art PRIVATE Qt6::Gui)
set_target_properties(glimmora_toolbar_art PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(GLIMMORA_TOOLBAR_ART_FILES "")
foreach(name toolbar wnd_menu logo-main logo-mini)
  list(APPEND GLIMMORA_TOOLBAR_ART_FILES ${GLIMMORA_STAGE_DIR}/resources/${name}.png
                                         ${GLIMMORA_STAGE_DIR}/resources/${name}@2x.png)
endforeach()
add_custom_command(
  OUTPUT ${GLIMMORA_TOOLBAR_ART_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GLIMMORA_STAGE_DIR}/resources
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:glimmora_toolbar_art>
          ${GLIMMORA_STAGE_DIR}/resources
  DEPENDS glimmora_toolbar_art
  COMMENT "Drawing the toolbar, menu button and logo pictures"
  VERBATIM)
list(APPEND GLIMMORA_GENERATED_PICTURES ${GLIMMORA_TOOLBAR_ART_FILES})
