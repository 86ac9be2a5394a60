# The Windows x86 variant (the tools: mingw-common.cmake). Float arithmetic
# in SSE2 scalar registers, as in the Linux 32-bit variant, so that every
# float operation rounds to single precision and the bits match the other
# variants. A Windows x86 host calls with the stack aligned to 4 bytes only:
# -mstackrealign (set for every 32-bit build of the module in
# CMakeLists.txt) makes each function of the module that needs 16 bytes
# align its own frame.
set(CMAKE_SYSTEM_PROCESSOR X86)
set(FLATTEN_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
set(FLATTEN_X86_FLAGS "-msse2 -mfpmath=sse")
set(CMAKE_C_FLAGS_INIT "${FLATTEN_X86_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${FLATTEN_X86_FLAGS}")
