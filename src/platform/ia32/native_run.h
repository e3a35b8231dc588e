// Running translated code for the machine: the guest state goes into a NativeContext and
// comes back from it, and the calls out of translated code (checked accesses, host
// functions) run the interpreter's own rules.
#pragma once
#include "platform/ia32/machine.h"
#include "platform/ia32/native_context.h"
#include "platform/ia32/native_translate.h"

namespace ia32 {

struct NativeRunner {
    // Runs the call from its entry. True when it returned to the host; false when it was
    // handed over: resume is the index of the instruction where the interpreter goes on in
    // the entry's sequence, with cpu, left and x87 as translated code left them. The host
    // FPU holds the guest's control word (exceptions masked) before and after.
    static bool run(Machine& m, const NativeBlock& block, Cpu& cpu, uint16_t host_cw, uint64_t& left,
                    uint64_t& x87, int& resume);
    static int64_t access(NativeContext* c);
    static int trap(NativeContext* c);
};

}  // namespace ia32
