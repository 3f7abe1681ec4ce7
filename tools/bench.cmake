# quorel-bench: the cost of a frame of the demonstration. The code it shares
# with quorel-capture is built in capture.cmake.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/capture.cmake)

add_executable(quorel-bench ${CMAKE_CURRENT_LIST_DIR}/bench/bench.cpp)
target_link_libraries(quorel-bench PRIVATE quorel_tools_common)
if(WIN32)
  target_link_options(quorel-bench PRIVATE -static-libgcc -static-libstdc++)
else()
  add_dependencies(quorel-bench quorel_bitmaps)
endif()
