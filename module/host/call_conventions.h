// How the host calls the module and the module calls the host, per platform,
// and the one place where the module's declarations differ by platform.
//
// Three kinds of function cross the boundary:
//  - plain functions: tarvik_main, every function of the host's tables
//    (host/host_table.h) and the record's cells (host/plugin_record.h);
//  - member operations: slots 0 to 7 of the command object's operation
//    table (command/command_data.h), which the host calls the way its own
//    C++ compiler calls a virtual member function;
//  - a by-value result (the Matrix of ObjectGlobalMatrix, the HostString of
//    record cell 22 and of slot 6) goes to storage the caller provides; its
//    address travels as a hidden pointer and comes back as the result.
//
//  Linux x86-64 (System V): arguments in rdi, rsi, rdx, rcx, r8, r9. Plain:
//    the hidden result pointer in rdi, the declared arguments from rsi on.
//    Member: `this` first (rdi); slot 6 has the result pointer in rdi and
//    `this` in rsi. The result pointer is returned in rax.
//  Linux i386 (System V i386): every argument on the stack, popped by the
//    caller; `this` is the first argument of a member. A hidden result
//    pointer is the first stack slot (ahead of `this` for slot 6), is popped
//    by the callee (`ret $4`) and is returned in eax.
//  Linux ARM64 (AAPCS64): arguments in x0 to x7 (`this` in x0); the hidden
//    result pointer in x8, apart from the arguments, plain and member alike.
//  Windows x64 (Microsoft x64): arguments in rcx, rdx, r8, r9 with 32 bytes
//    of shadow space reserved by the caller. Plain: the hidden result
//    pointer first (rcx), the declared arguments from rdx on. Member: `this`
//    in rcx, slot 6's result pointer after it in rdx. The result pointer is
//    returned in rax.
//  Windows x86: plain functions are __cdecl: arguments on the stack, all
//    popped by the caller, a hidden result pointer included (first stack
//    slot; the callee ends with a plain `ret`), returned in eax. Member
//    operations are __thiscall: `this` in ecx, the rest on the stack, popped
//    by the callee (slot 6: the result pointer in the first stack slot,
//    `ret $4`, returned in eax). The host's stack is aligned to 4 bytes only.
//
// GCC follows all of this except for one case: a member function returning
// a class by value gets the result pointer ahead of `this` on every target
// (the Itanium C++ ABI order), while a Windows host passes it after `this`.
// On Windows slot 6 therefore takes the result storage as an explicit
// parameter after `this` and returns it, which is that layout exactly; the
// text is still constructed right in the caller's storage.
#pragma once

#if defined(_WIN32)
#define FLATTEN_TEXT_RESULT_AFTER_THIS 1
#else
#define FLATTEN_TEXT_RESULT_AFTER_THIS 0
#endif
