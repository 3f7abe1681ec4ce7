# The ten bitmaps of the demo, drawn by our own generator at build time and
# written beside quorel-demo, which reads them from its working directory.
add_executable(quorel-make-bitmaps ${CMAKE_CURRENT_LIST_DIR}/make_bitmaps.cpp)

set(QUOREL_BITMAP_NAMES
  texture.bmp Texture_A.bmp Texture_B.bmp Texture_C.bmp Texture_Star.bmp texture03.bmp
  Texture_Pillar.bmp Texture_Welcome1.bmp Texture_Welcome2.bmp Background.bmp)
set(QUOREL_BITMAP_FILES "")
foreach(name ${QUOREL_BITMAP_NAMES})
  list(APPEND QUOREL_BITMAP_FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name})
endforeach()

add_custom_command(
  OUTPUT ${QUOREL_BITMAP_FILES}
  COMMAND quorel-make-bitmaps ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
  DEPENDS quorel-make-bitmaps
  COMMENT "Drawing the demo's bitmaps"
  VERBATIM)
add_custom_target(quorel_bitmaps ALL DEPENDS ${QUOREL_BITMAP_FILES})
add_dependencies(quorel-demo quorel_bitmaps)

# The system's unit tests load these bitmaps from beside their own program;
# the test target is defined later, in tests/, so the link is made at the end.
function(quorel_bitmaps_for_tests)
  if(TARGET quorel_tests_system)
    add_dependencies(quorel_tests_system quorel_bitmaps)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quorel_bitmaps_for_tests)
