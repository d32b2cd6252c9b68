// The shifted call in 32-bit x86 assembly (cdecl: the caller pops the
// arguments, so restoring the stack pointer from the frame is enough).
#include "stack_shift_call.h"

asm(R"(
    .text
    .globl stack_shift_call_shifted
stack_shift_call_shifted:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    movl 20(%ebp), %ecx          # count
    movl 16(%ebp), %esi          # words
    leal 0(,%ecx,4), %eax
    movl %esp, %edx
    subl %eax, %edx
    subl $32, %edx
    andl $-16, %edx
    addl 12(%ebp), %edx          # shift
    movl %edx, %esp
    movl %esp, %edi
    cld
    rep movsl
    call *8(%ebp)
    leal -12(%ebp), %esp
    popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    ret

    .globl stack_shift_incoming_shift
stack_shift_incoming_shift:
    leal 4(%esp), %eax
    andl $15, %eax
    ret
)");
