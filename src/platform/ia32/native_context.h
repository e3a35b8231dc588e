// What translated code and its stubs share with the host during one call. Translated
// code keeps a pointer to it in R9; the assembly stubs address its fields by the fixed
// offsets below (checked against the layout at compile time).
#pragma once
#include "platform/ia32/decoder.h"

#include <cstddef>
#include <cstdint>

namespace ia32 {

// A place in translated code that can hand the call over to the interpreter: the guest
// instruction it stands for, the budget and x87 counts already charged for the rest of its
// basic block (given back on hand-over), and the memory operand checked there.
struct NativeSite {
    uint32_t addr = 0;
    uint32_t index = 0;  // of the instruction in its decoded sequence
    uint32_t refund = 0;
    uint32_t refund_x87 = 0;
    MemOperand m;
    uint8_t size = 0;
    uint8_t need = 0;
};

// Host registers of the guest's: EAX..EDI map to RAX..RDI except ESP, which lives in R12.
inline constexpr uint8_t kHostReg[8] = {0, 1, 2, 3, 12, 5, 6, 7};

struct NativeContext {
    uint32_t r[8];              // guest registers while the host holds them
    uint64_t budget;            // instructions left (R13 in translated code)
    uint64_t x87;               // x87 instructions run (R8 in translated code)
    uint64_t host_rsp;          // the host stack at entry, for leaving from any depth
    const NativeSite* site;     // where the call stopped (null: it returned to the host, with
                                // ST(0) in trap_result)
    uint8_t* base;              // the guest region (R15)
    const void* access_stub;
    const void* trap_stub;
    const void* exit_stub;
    uint32_t obj_start;         // the argument or bound object reached last
    uint32_t args_lo;           // the call's argument objects when they lie back to back
    uint64_t obj_size;
    uint8_t zf;                 // R14 in translated code
    uint8_t fault;              // set by the access helper: hand over to the interpreter
    uint16_t guest_cw;          // the control word the guest sees
    uint16_t host_cw_now;       // what the host FPU has: guest_cw with exceptions masked
    uint16_t cond;              // status word after the last instruction that sets C0..C3
    uint32_t target;            // address of the trap being called
    uint32_t args_span;         // from args_lo, all bytes in argument objects (0: not so)
    alignas(16) uint8_t trap_result[16];  // a host function's result (80 bits)
    uint8_t fsave[108];         // FNSAVE image of the guest FPU
    alignas(16) uint8_t scratch[16];      // skipped accesses read zeros from here
    const uint8_t* perm;        // the guest page rights
    const uint32_t* args_begin; // the call's argument objects: {start, size, host pointer}
    const uint32_t* args_end;
    const void* check_stub;
    const void* return_stub;
    void* machine;              // host side only from here on
    const void* last_object;
    uint16_t host_cw;           // the host's own control word
};

namespace native_offset {
inline constexpr int r = 0, budget = 32, x87 = 40, host_rsp = 48, site = 56, base = 64,
                     access_stub = 72, trap_stub = 80, exit_stub = 88, obj_start = 96,
                     args_lo = 100, obj_size = 104, zf = 112, fault = 113, guest_cw = 114, host_cw_now = 116,
                     cond = 118, target = 120, args_span = 124, trap_result = 128, fsave = 144, scratch = 256,
                     perm = 272, args_begin = 280, args_end = 288, check_stub = 296, return_stub = 304,
                     object_stride = 16, site_size = 24, site_need = 25;
}  // namespace native_offset

static_assert(offsetof(NativeContext, budget) == native_offset::budget);
static_assert(offsetof(NativeContext, x87) == native_offset::x87);
static_assert(offsetof(NativeContext, host_rsp) == native_offset::host_rsp);
static_assert(offsetof(NativeContext, site) == native_offset::site);
static_assert(offsetof(NativeContext, base) == native_offset::base);
static_assert(offsetof(NativeContext, access_stub) == native_offset::access_stub);
static_assert(offsetof(NativeContext, trap_stub) == native_offset::trap_stub);
static_assert(offsetof(NativeContext, exit_stub) == native_offset::exit_stub);
static_assert(offsetof(NativeContext, obj_start) == native_offset::obj_start);
static_assert(offsetof(NativeContext, args_lo) == native_offset::args_lo);
static_assert(offsetof(NativeContext, obj_size) == native_offset::obj_size);
static_assert(offsetof(NativeContext, args_span) == native_offset::args_span);
static_assert(offsetof(NativeContext, zf) == native_offset::zf);
static_assert(offsetof(NativeContext, fault) == native_offset::fault);
static_assert(offsetof(NativeContext, guest_cw) == native_offset::guest_cw);
static_assert(offsetof(NativeContext, host_cw_now) == native_offset::host_cw_now);
static_assert(offsetof(NativeContext, cond) == native_offset::cond);
static_assert(offsetof(NativeContext, target) == native_offset::target);
static_assert(offsetof(NativeContext, trap_result) == native_offset::trap_result);
static_assert(offsetof(NativeContext, fsave) == native_offset::fsave);
static_assert(offsetof(NativeContext, scratch) == native_offset::scratch);
static_assert(offsetof(NativeContext, perm) == native_offset::perm);
static_assert(offsetof(NativeContext, args_begin) == native_offset::args_begin);
static_assert(offsetof(NativeContext, args_end) == native_offset::args_end);
static_assert(offsetof(NativeContext, check_stub) == native_offset::check_stub);
static_assert(offsetof(NativeContext, return_stub) == native_offset::return_stub);
static_assert(offsetof(NativeSite, size) == native_offset::site_size);
static_assert(offsetof(NativeSite, need) == native_offset::site_need);

// The stubs (native_stubs.cpp). native_enter runs translated code at `code` with the guest
// state in ctx and returns when the code leaves through the exit stub.
extern "C" void corvane_native_enter(NativeContext* ctx, const void* code);
extern "C" void corvane_native_access_stub();
extern "C" void corvane_native_trap_stub();
extern "C" void corvane_native_exit_stub();
extern "C" void corvane_native_check_stub();
extern "C" void corvane_native_return_stub();

}  // namespace ia32
