# Cross-compiles the program for 32-bit Windows with mingw-w64 against the
# Windows SDK headers and import libraries that come with it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

# Float arithmetic in SSE registers: with the x87 unit a float sum would be
# compared in extended precision before it is rounded, so the settings' strict
# wrap tests and the animation bounds would not see single-precision values.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# Everything of the compiler's own (libgcc, libstdc++, winpthread) is linked
# in: the programs need no DLL beyond the system's, Direct3D's and the C
# runtime's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
