# Cross-compiles the program for 64-bit Windows with mingw-w64 against the
# Windows SDK headers and import libraries that come with it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Everything of the compiler's own (libgcc, libstdc++, winpthread) is linked
# in: the programs need no DLL beyond the system's, Direct3D's and the C
# runtime's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
