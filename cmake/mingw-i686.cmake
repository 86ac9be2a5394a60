# The Windows x86 variant, cross-built with Debian's mingw-w64 (the POSIX
# thread model of its compilers). Float arithmetic in SSE2 scalar registers,
# as in the Linux 32-bit variant, so that every float operation rounds to
# single precision and the bits match the other variants. A Windows x86 host
# calls with the stack aligned to 4 bytes only: -mstackrealign (set for every
# 32-bit build of the module in CMakeLists.txt) makes each function of the
# module that needs 16 bytes align its own frame.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)
set(FLATTEN_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${FLATTEN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FLATTEN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${FLATTEN_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${FLATTEN_MINGW_PREFIX}-objdump)
set(CMAKE_OBJCOPY ${FLATTEN_MINGW_PREFIX}-objcopy)
set(CMAKE_STRIP ${FLATTEN_MINGW_PREFIX}-strip)
set(CMAKE_FIND_ROOT_PATH /usr/${FLATTEN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(FLATTEN_X86_FLAGS "-msse2 -mfpmath=sse")
set(CMAKE_C_FLAGS_INIT "${FLATTEN_X86_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${FLATTEN_X86_FLAGS}")
