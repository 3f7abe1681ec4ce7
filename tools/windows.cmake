# The tools in the Windows build, against the real SDK. The top-level
# CMakeLists includes this file in its Windows branch; on Linux, where
# tools/CMakeLists.txt includes every fragment, it does nothing.
if(NOT WIN32)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/capture.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/bench.cmake)
