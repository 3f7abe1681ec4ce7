# WebAssembly through Debian's emscripten: the toolchain file that ships with
# it, found through em-config on the PATH.
find_program(QUOREL_EM_CONFIG em-config)
if(NOT QUOREL_EM_CONFIG)
  message(FATAL_ERROR "em-config not found: install emscripten")
endif()
execute_process(COMMAND ${QUOREL_EM_CONFIG} EMSCRIPTEN_ROOT
                OUTPUT_VARIABLE QUOREL_EMSCRIPTEN_ROOT OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE QUOREL_EM_CONFIG_RESULT)
if(NOT QUOREL_EM_CONFIG_RESULT EQUAL 0 OR NOT EXISTS "${QUOREL_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
  message(FATAL_ERROR "emscripten's toolchain file not found (em-config EMSCRIPTEN_ROOT)")
endif()
include(${QUOREL_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

# Linking runs emscripten's JavaScript tools under node, which needs the
# modules Debian installs outside node's own search path (acorn).
set(QUOREL_NODE_PATH "/usr/share/nodejs" CACHE PATH "Where node finds the modules emscripten's tools need")
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${QUOREL_NODE_PATH})

# Every object for the browsers the page needs anyway (WebAssembly SIMD, for
# the rasterizer's lanes): vector instructions wherever the compiler finds a
# use (clears, copies, the frame's conversion to the canvas), memory.copy and
# memory.fill for memcpy and memset, and float-to-int conversions without
# the range checks that keep them from trapping.
string(APPEND CMAKE_C_FLAGS_INIT " -msimd128 -mbulk-memory -mnontrapping-fptoint -msign-ext")
string(APPEND CMAKE_CXX_FLAGS_INIT " -msimd128 -mbulk-memory -mnontrapping-fptoint -msign-ext")

# The threaded page (preset web-threads): every object compiled for shared
# memory, so that the device's workers run in Web Workers beside the page.
# Such a module needs a cross-origin isolated page; the page picks it only
# then, and the one-thread build otherwise.
option(QUOREL_WEB_THREADS "Build the programs for a cross-origin isolated page, with threads" OFF)
if(QUOREL_WEB_THREADS)
  string(APPEND CMAKE_C_FLAGS_INIT " -pthread")
  string(APPEND CMAKE_CXX_FLAGS_INIT " -pthread")
endif()
