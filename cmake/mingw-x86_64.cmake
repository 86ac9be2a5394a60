# The Windows x64 variant, cross-built with Debian's mingw-w64 (the POSIX
# thread model of its compilers). The module runs in a host that follows the
# Microsoft x64 calling convention, which these compilers use for plain
# functions; member functions need one adjustment (see
# module/host/returned_host_string.h).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(FLATTEN_MINGW_PREFIX x86_64-w64-mingw32)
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
