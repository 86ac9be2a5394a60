/* skew_call_i386.S: calls into the module with a chosen stack alignment.
 *
 * uint32_t probe_skewed_call(void* fn, uint32_t skew, const uint32_t* args,
 *                            uint32_t nargs, int32_t* bytes_popped);
 *
 * Pushes args[nargs-1] .. args[0] (cdecl order) onto a stack whose esp at
 * the call instruction is `skew` bytes below a 16-byte boundary
 * ((esp + skew) % 16 == 0; skew 0 is what the System V i386 ABI requires),
 * calls fn, and stores in *bytes_popped how many bytes the callee removed
 * from the stack on return (0 for a plain cdecl function, 4 for one that
 * returns a struct through a hidden result pointer and pops it with
 * `ret $4`). Returns eax as the callee left it (for a by-value struct
 * result: the address of the result storage).
 *
 * uint32_t probe_esp_witness(void);
 * Returns esp as it was at its call instruction, so the probe can check the
 * trampoline itself (call it through probe_skewed_call with nargs 0).
 */
        .text
        .globl  probe_skewed_call
        .hidden probe_skewed_call
        .type   probe_skewed_call, @function
probe_skewed_call:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    12(%ebp), %ecx          /* skew */
        movl    16(%ebp), %esi          /* args */
        movl    20(%ebp), %edx          /* nargs */
        leal    0(,%edx,4), %ebx        /* bytes of arguments */
        movl    %esp, %eax
        subl    $64, %eax               /* keep clear of the saved registers */
        subl    %ebx, %eax              /* esp after the pushes ... */
        andl    $-16, %eax              /* ... on a 16-byte boundary ... */
        subl    %ecx, %eax              /* ... then skewed */
        addl    %ebx, %eax              /* esp before the pushes */
        movl    %eax, %esp
1:      testl   %edx, %edx
        jz      2f
        decl    %edx
        pushl   (%esi,%edx,4)
        jmp     1b
2:      movl    %esp, %ebx              /* esp at the call; ebx is callee-saved */
        movl    8(%ebp), %ecx
        call    *%ecx
        movl    %esp, %ecx
        subl    %ebx, %ecx              /* bytes the callee popped */
        movl    24(%ebp), %edx
        testl   %edx, %edx
        jz      3f
        movl    %ecx, (%edx)
3:      leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
        .size   probe_skewed_call, .-probe_skewed_call

        .globl  probe_esp_witness
        .hidden probe_esp_witness
        .type   probe_esp_witness, @function
probe_esp_witness:
        leal    4(%esp), %eax
        ret
        .size   probe_esp_witness, .-probe_esp_witness

        .section .note.GNU-stack,"",@progbits
