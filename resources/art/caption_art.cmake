# The main window's caption buttons, plain and double size (embedded in the program, read by
# resource number) and the program icon (staged beside the program and installed for the desktop entry).
add_executable(glimmora_caption_art ${CMAKE_CURRENT_SOURCE_DIR}/art/caption_art.cpp)
target_link_libraries(glimmora_caption_art PRIVATE Qt6::Gui)
set_target_properties(glimmora_caption_art PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

set(GLIMMORA_CAPTION_DIR ${CMAKE_CURRENT_BINARY_DIR}/caption_png)
set(GLIMMORA_CAPTION_PNGS "")
foreach(id 154 155 157 166)
  list(APPEND GLIMMORA_CAPTION_PNGS ${GLIMMORA_CAPTION_DIR}/${id}.png ${GLIMMORA_CAPTION_DIR}/${id}@2x.png)
endforeach()
set(GLIMMORA_ICON_SIZES 16 32 48 64 128 256)
set(GLIMMORA_ICON_PNGS "")
foreach(size IN LISTS GLIMMORA_ICON_SIZES)
  list(APPEND GLIMMORA_ICON_PNGS ${GLIMMORA_STAGE_DIR}/resources/icons/glimmora-${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${GLIMMORA_CAPTION_PNGS} ${GLIMMORA_ICON_PNGS}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:glimmora_caption_art>
          ${GLIMMORA_CAPTION_DIR} ${GLIMMORA_STAGE_DIR}/resources/icons
  DEPENDS glimmora_caption_art
  COMMENT "Drawing the caption buttons and the program icon"
  VERBATIM)
list(APPEND GLIMMORA_GENERATED_PICTURES ${GLIMMORA_ICON_PNGS})

add_library(glimmora_caption_png STATIC ${CMAKE_CURRENT_SOURCE_DIR}/art/caption_png.cpp)
target_link_libraries(glimmora_caption_png PUBLIC Qt6::Core)
set_source_files_properties(${GLIMMORA_CAPTION_PNGS} PROPERTIES GENERATED TRUE)
qt_add_resources(glimmora_caption_png "glimmora_caption_png"
  PREFIX "/glimmora/png"
  BASE ${GLIMMORA_CAPTION_DIR}
  FILES ${GLIMMORA_CAPTION_PNGS})

foreach(size IN LISTS GLIMMORA_ICON_SIZES)
  install(FILES ${GLIMMORA_STAGE_DIR}/resources/icons/glimmora-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME glimmora.png)
endforeach()
