# The 64-bit ARM Linux variant, cross-built on an x86-64 machine: clang-14
# for aarch64 with lld, on the cross C and C++ libraries that Debian installs
# in /usr/aarch64-linux-gnu (libc6-dev-arm64-cross, libstdc++-12-dev-arm64-cross,
# libgcc-12-dev-arm64-cross). The programs run under qemu-aarch64, which the
# kernel starts for them (scripts/setup.sh registers it); the test preset
# points the emulator at the same library folder.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(FLATTEN_ARM64_TRIPLE aarch64-linux-gnu)
set(FLATTEN_ARM64_SYSROOT /usr/${FLATTEN_ARM64_TRIPLE})

set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_ASM_COMPILER clang-14)
set(CMAKE_C_COMPILER_TARGET ${FLATTEN_ARM64_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${FLATTEN_ARM64_TRIPLE})
set(CMAKE_ASM_COMPILER_TARGET ${FLATTEN_ARM64_TRIPLE})
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld")
endforeach()

# Libraries and headers of the target from the cross folder only; programs
# (node, npm, the binary tools) from the build machine.
set(CMAKE_FIND_ROOT_PATH ${FLATTEN_ARM64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The tools that read the built module: its dynamic symbols and its code.
set(FLATTEN_READELF ${FLATTEN_ARM64_TRIPLE}-readelf CACHE STRING "readelf for the target")
set(FLATTEN_OBJDUMP ${FLATTEN_ARM64_TRIPLE}-objdump CACHE STRING "objdump for the target")
