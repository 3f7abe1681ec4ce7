# quorel-capture and the code the two tools share. Included on Linux by
# tools/CMakeLists.txt and on Windows by tools/windows.cmake.
include_guard(GLOBAL)

# PNG writing comes from stb (Debian: libstb-dev). Its header is copied into
# the build tree so that a cross build can use it without the host's
# /usr/include on its path; as a system include its code raises no warnings.
find_path(QUOREL_STB_INCLUDE_DIR stb_image_write.h
  HINTS /usr/include/stb /usr/local/include/stb
  PATH_SUFFIXES stb
  NO_CMAKE_FIND_ROOT_PATH)
if(NOT QUOREL_STB_INCLUDE_DIR)
  message(FATAL_ERROR "stb_image_write.h not found: install libstb-dev")
endif()
set(QUOREL_TOOLS_INCLUDE ${CMAKE_BINARY_DIR}/tools-include)
configure_file(${QUOREL_STB_INCLUDE_DIR}/stb_image_write.h
               ${QUOREL_TOOLS_INCLUDE}/stb_image_write.h COPYONLY)

if(WIN32)
  set(QUOREL_TOOLS_HEADLESS ${CMAKE_CURRENT_LIST_DIR}/capture/headless_windows.cpp)
  set(QUOREL_TOOLS_SYSTEM quorel_system)
else()
  set(QUOREL_TOOLS_HEADLESS ${CMAKE_CURRENT_LIST_DIR}/capture/headless_linux.cpp)
  set(QUOREL_TOOLS_SYSTEM quorel_system quorel_testing)
endif()

add_library(quorel_tools_common STATIC
  ${CMAKE_CURRENT_LIST_DIR}/capture/options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture/image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bench/stats.cpp
  ${QUOREL_TOOLS_HEADLESS})
target_include_directories(quorel_tools_common PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_include_directories(quorel_tools_common SYSTEM PRIVATE ${QUOREL_TOOLS_INCLUDE})
target_link_libraries(quorel_tools_common PUBLIC ${QUOREL_TOOLS_SYSTEM})

add_executable(quorel-capture ${CMAKE_CURRENT_LIST_DIR}/capture/capture.cpp)
target_link_libraries(quorel-capture PRIVATE quorel_tools_common)

if(WIN32)
  target_link_options(quorel-capture PRIVATE -static-libgcc -static-libstdc++)
else()
  # Captures read the bitmaps beside the program by default.
  add_dependencies(quorel-capture quorel_bitmaps)
  # The unit tests of the tools (tests/tools) use the shared code; that test
  # target is defined later, so the link is made at the end.
  function(quorel_tools_for_tests)
    if(TARGET quorel_tests_tools)
      target_link_libraries(quorel_tests_tools PRIVATE quorel_tools_common)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quorel_tools_for_tests)
endif()
