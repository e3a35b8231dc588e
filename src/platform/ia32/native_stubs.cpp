// The assembly between the host and translated code: entering with the guest state in
// registers, leaving (returning to the host or handing over to the interpreter), and the
// two calls out of translated code, for memory accesses its inline checks do not settle
// and for host functions at trap addresses. Offsets are those of NativeContext.
#include "platform/ia32/native_context.h"

// Guest registers in host registers (R12 = ESP), R8 the x87 count, R13 the budget, R14 ZF,
// R15 the guest base, R9 the context; R10 and R11 are scratch.
asm(R"(
    .intel_syntax noprefix
    .macro corvane_spill
        mov [r9+0], eax
        mov [r9+4], ecx
        mov [r9+8], edx
        mov [r9+12], ebx
        mov [r9+16], r12d
        mov [r9+20], ebp
        mov [r9+24], esi
        mov [r9+28], edi
        mov [r9+32], r13
        mov [r9+40], r8
        mov [r9+112], r14b
    .endm
    .macro corvane_reload
        mov eax, [r9+0]
        mov ecx, [r9+4]
        mov edx, [r9+8]
        mov ebx, [r9+12]
        mov r12d, [r9+16]
        mov ebp, [r9+20]
        mov esi, [r9+24]
        mov edi, [r9+28]
        mov r8, [r9+40]
    .endm

    .text
    .p2align 4
    .globl corvane_native_enter
    .type corvane_native_enter, @function
corvane_native_enter:
    push rbx
    push rbp
    push r12
    push r13
    push r14
    push r15
    sub rsp, 8
    mov [rdi+48], rsp
    mov r9, rdi
    mov r10, rsi
    mov r15, [r9+64]
    mov r13, [r9+32]
    movzx r14d, byte ptr [r9+112]
    # The host has set the guest's control word already; the FPU is only reset (and the word
    # set again) when TOP is not where translated code expects it.
    fnstsw ax
    test ax, 0x3800
    jz 1f
    fninit
    fldcw word ptr [r9+116]
1:
    corvane_reload
    jmp r10
    .size corvane_native_enter, .-corvane_native_enter

    .p2align 4
    .globl corvane_native_exit_stub
    .type corvane_native_exit_stub, @function
corvane_native_exit_stub:
    mov [r9+56], r10
    corvane_spill
corvane_native_exit_spilled:
    fnsave [r9+144]
corvane_native_leave:
    mov rsp, [r9+48]
    add rsp, 8
    pop r15
    pop r14
    pop r13
    pop r12
    pop rbp
    pop rbx
    ret
    .size corvane_native_exit_stub, .-corvane_native_exit_stub

    # Return to the host: translated code has stored ST(0) and emptied the x87 stack.
    .p2align 4
    .globl corvane_native_return_stub
    .type corvane_native_return_stub, @function
corvane_native_return_stub:
    mov qword ptr [r9+56], 0
    corvane_spill
    jmp corvane_native_leave
    .size corvane_native_return_stub, .-corvane_native_return_stub

    # The out-of-line access check (R11D the address, R10 the site with its size and
    # rights): direct when inside one page that has the rights and no objects, or inside
    # one argument object; otherwise the interpreter's rules in the access stub.
    .p2align 4
    .globl corvane_native_check_stub
    .type corvane_native_check_stub, @function
corvane_native_check_stub:
    push rax
    push rcx
    movzx ecx, byte ptr [r10+24]
    mov eax, r11d
    and eax, 0xFFF
    add eax, ecx
    cmp eax, 0x1000
    ja 2f
    mov eax, r11d
    shr eax, 12
    mov rcx, [r9+272]
    movzx eax, byte ptr [rcx+rax]
    movzx ecx, byte ptr [r10+25]
    or ecx, 8
    and eax, ecx
    and ecx, 7
    cmp eax, ecx
    je 6f
    movzx ecx, byte ptr [r10+24]
2:
    mov rax, [r9+280]
3:
    cmp rax, [r9+288]
    jae 5f
    mov r11d, r11d
    push r11
    sub r11d, [rax]
    cmp r11d, [rax+4]
    jae 4f
    add r11d, ecx
    cmp r11d, [rax+4]
    pop r11
    ja 5f
    mov ecx, [rax]                 # found: the object reached last
    mov [r9+96], ecx
    mov ecx, [rax+4]
    mov [r9+104], rcx
    jmp 6f
4:
    pop r11
    add rax, 16
    jmp 3b
5:
    pop rcx
    pop rax
    jmp corvane_native_access_stub
6:
    pop rcx
    pop rax
    ret
    .size corvane_native_check_stub, .-corvane_native_check_stub

    .p2align 4
    .globl corvane_native_access_stub
    .type corvane_native_access_stub, @function
corvane_native_access_stub:
    mov [r9+56], r10
    corvane_spill
    mov rbp, r9
    mov rbx, rsp
    and rsp, -16
    mov rdi, r9
    call corvane_native_access@PLT
    mov rsp, rbx
    mov r9, rbp
    mov r11, rax
    cmp byte ptr [r9+113], 0
    jne corvane_native_exit_spilled
    corvane_reload
    ret
    .size corvane_native_access_stub, .-corvane_native_access_stub

    .p2align 4
    .globl corvane_native_trap_stub
    .type corvane_native_trap_stub, @function
corvane_native_trap_stub:
    mov [r9+56], r10
    mov [r9+120], r11d
    corvane_spill
    fnsave [r9+144]
    mov rbp, r9
    mov rbx, rsp
    and rsp, -16
    mov rdi, r9
    call corvane_native_trap@PLT
    mov rsp, rbx
    mov r9, rbp
    frstor [r9+144]
    test eax, eax
    jz corvane_native_exit_spilled
    fld tbyte ptr [r9+128]
    corvane_reload
    mov r13, [r9+32]               # less what the scripts the host function called spent
    ret
    .size corvane_native_trap_stub, .-corvane_native_trap_stub
    .att_syntax prefix
)");
