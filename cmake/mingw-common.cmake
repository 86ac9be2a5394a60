# What both Windows variants share: Debian's mingw-w64 cross tools named by
# FLATTEN_MINGW_PREFIX (the POSIX thread model of its compilers), and
# libraries and headers looked up in its folder only, never the build
# machine's.
set(CMAKE_SYSTEM_NAME Windows)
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
