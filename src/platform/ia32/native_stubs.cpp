// The assembly between the host and translated code: entering with the guest state in
// registers, leaving (returning to the host or handing over to the interpreter), and the
// two calls out of translated code, for memory accesses its inline checks do not settle
// and for host functions at trap addresses. Offsets are those of NativeContext.
#include "platform/ia32/native_context.h"

// Guest registers in host registers (R12 = ESP), R13 budget, R14 ZF, R15 guest base,
// R9 the context; R8, R10 and R11 are scratch.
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
    corvane_reload
    fninit
    fldcw word ptr [r9+116]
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
    ret
    .size corvane_native_trap_stub, .-corvane_native_trap_stub
    .att_syntax prefix
)");
