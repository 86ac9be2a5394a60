# The Windows x64 variant (the tools: mingw-common.cmake). The module runs
# in a host that follows the Microsoft x64 calling convention, which these
# compilers use for plain functions; member functions need one adjustment
# (see module/host/call_conventions.h).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(FLATTEN_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
