# The 32-bit x86 variant: i386 code, with float arithmetic in SSE2 scalar
# registers instead of the x87 unit, so that every float operation rounds to
# single precision as in the 64-bit variant and both give the same bits.
# Every program is built with 64-bit file offsets: without them stat fails
# with EOVERFLOW on a file over 2 GiB, and a 32-bit runner could not tell
# such a file from a missing one.
# The compilers themselves come from the preset.
set(FLATTEN_X86_FLAGS "-m32 -msse2 -mfpmath=sse -D_FILE_OFFSET_BITS=64")
set(CMAKE_C_FLAGS_INIT "${FLATTEN_X86_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${FLATTEN_X86_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
