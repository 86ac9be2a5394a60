# The module as a Windows DLL (included from CMakeLists.txt for the win64 and
# win32 presets).
#
# A PE linker exports every global symbol unless told otherwise: the .def
# file names the entry point as the only export. libgcc is linked statically
# so that the DLL imports nothing but KERNEL32 and the C run-time.
target_sources(flatten PRIVATE ${CMAKE_SOURCE_DIR}/cmake/module.def)
target_link_options(flatten PRIVATE -static-libgcc)
# The C driver links the module's C++ objects, and CMake would add the C++
# compiler's own libraries for them (libstdc++ and the shared libgcc, which
# would then serve 64-bit division on x86). The module needs neither; on
# Linux --as-needed drops them, a PE linker has no such switch.
set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")

# The DLL that ships carries no symbol table; a copy taken before stripping
# keeps one, so that its code can be inspected function by function (the
# same code: stripping drops only the symbol table and the debug sections
# the C run-time's start-up objects bring).
set(FLATTEN_SYMBOLS_DLL ${CMAKE_BINARY_DIR}/symbols/flatten.dll)
add_custom_command(TARGET flatten POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/symbols
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:flatten> ${FLATTEN_SYMBOLS_DLL}
  COMMAND ${CMAKE_STRIP} --strip-all $<TARGET_FILE:flatten>)

# The DLL as built, checked on the build machine: its exports and imports,
# and the calling conventions of its boundary functions
# (module/host/call_conventions.h).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(FLATTEN_WINDOWS_VARIANT win64)
else()
  set(FLATTEN_WINDOWS_VARIANT win32)
endif()
add_test(NAME dll_exports_imports
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/dll/check_exports_imports.py
    ${CMAKE_OBJDUMP} $<TARGET_FILE:flatten>)
add_test(NAME dll_call_conventions
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/dll/check_call_conventions.py
    ${FLATTEN_WINDOWS_VARIANT} ${CMAKE_OBJDUMP} ${FLATTEN_SYMBOLS_DLL})
