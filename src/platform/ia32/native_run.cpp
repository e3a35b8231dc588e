#include "platform/ia32/native_run.h"

#include "platform/ia32/layout.h"

#include <cstddef>
#include <cstring>

extern "C" int64_t corvane_native_access(ia32::NativeContext* c) { return ia32::NativeRunner::access(c); }
extern "C" int corvane_native_trap(ia32::NativeContext* c) { return ia32::NativeRunner::trap(c); }

namespace ia32 {

namespace {

// The FPU registers of an FNSAVE image in the interpreter's form: physical registers,
// empty ones holding the indefinite.
void load_fsave(Fpu& fpu, const uint8_t* image) {
    uint16_t sw, tags;
    std::memcpy(&sw, image + 4, 2);
    std::memcpy(&tags, image + 8, 2);
    fpu.top = (sw >> 11) & 7;
    fpu.valid = 0;
    for (unsigned i = 0; i < 8; ++i) {
        const unsigned p = (fpu.top + i) & 7;
        if (((tags >> (2 * p)) & 3) == 3) {
            fpu.st[p] = kIndefinite;
            continue;
        }
        std::memcpy(&fpu.st[p].mant, image + 28 + 10 * i, 8);
        std::memcpy(&fpu.st[p].se, image + 36 + 10 * i, 2);
        fpu.valid |= uint8_t(1u << p);
    }
}

}  // namespace

bool NativeRunner::run(Machine& m, const NativeBlock& block, Cpu& cpu, uint16_t host_cw, uint64_t& left,
                       uint64_t& x87, int& resume) {
    // Every field the code and the stubs read is set here; the rest (the FNSAVE image, the
    // scratch, a trap's result) is written before it is read, so nothing is cleared.
    NativeContext c;
    std::memcpy(c.r, cpu.r, sizeof c.r);
    c.budget = left;
    c.x87 = x87;
    c.zf = cpu.zf;
    c.base = m.host(0);
    c.access_stub = reinterpret_cast<const void*>(&corvane_native_access_stub);
    c.trap_stub = reinterpret_cast<const void*>(&corvane_native_trap_stub);
    c.exit_stub = reinterpret_cast<const void*>(&corvane_native_exit_stub);
    c.check_stub = reinterpret_cast<const void*>(&corvane_native_check_stub);
    c.return_stub = reinterpret_cast<const void*>(&corvane_native_return_stub);
    c.guest_cw = cpu.fpu.cw;
    c.host_cw_now = uint16_t(cpu.fpu.cw | 0x3F);
    c.cond = cpu.fpu.cond;
    c.perm = m.mem_.page_rights();
    static_assert(sizeof(Machine::Object) == native_offset::object_stride && offsetof(Machine::Object, size) == 4);
    c.args_begin = reinterpret_cast<const uint32_t*>(m.args_.data());
    c.args_end = reinterpret_cast<const uint32_t*>(m.args_.data() + m.args_.size());
    c.args_lo = m.args_.empty() ? 0 : m.args_.front().start;
    c.args_span = 0;
    for (const Machine::Object& o : m.args_) {
        if (o.size == 0 || o.start % 8 || o.size % 8 || o.start != c.args_lo + c.args_span) {
            c.args_span = 0;
            break;
        }
        c.args_span += o.size;
    }
    c.machine = &m;
    c.host_cw = host_cw;
    c.site = nullptr;
    c.obj_start = 0;
    c.obj_size = 0;
    c.fault = 0;
    c.last_object = nullptr;
    corvane_native_enter(&c, block.code());
    left = c.budget;
    x87 = c.x87;
    if (!c.site) {
        // Returned: only ST(0) is left (the registers are of no further use), and the host
        // FPU still has the guest's word.
        cpu.fpu.top = 0;
        cpu.fpu.valid = 1;
        std::memcpy(&cpu.fpu.st[0].mant, c.trap_result, 8);
        std::memcpy(&cpu.fpu.st[0].se, c.trap_result + 8, 2);
        return true;
    }
    // Handed over: the exit saved the FPU with FNSAVE, which leaves it initialised.
    std::memcpy(cpu.r, c.r, sizeof c.r);
    cpu.zf = c.zf;
    cpu.fpu.cw = c.guest_cw;
    cpu.fpu.cond = c.cond & kCondMask;
    x87::set_control(uint16_t(c.guest_cw | 0x3F));
    load_fsave(cpu.fpu, c.fsave);
    left += c.site->refund;
    x87 -= c.site->refund_x87;
    resume = int(c.site->index);
    return false;
}

int64_t NativeRunner::access(NativeContext* c) {
    const Machine& m = *static_cast<const Machine*>(c->machine);
    const NativeSite& s = *c->site;
    const Machine::Object* last = static_cast<const Machine::Object*>(c->last_object);
    uint32_t fault_at = 0;
    const uint8_t* p = m.resolve(s.m, c->r, s.size, s.need, last, c->scratch, fault_at);
    if (!p) {
        c->fault = 1;
        return 0;
    }
    if (last) {
        c->last_object = last;
        c->obj_start = last->start;
        c->obj_size = last->size;
    }
    return p - c->base;
}

// Arguments come from the guest stack as in the interpreter; any fault leaves the call to it.
int NativeRunner::trap(NativeContext* c) {
    Machine& m = *static_cast<Machine*>(c->machine);
    const Machine::Trap* t = m.trap_at(c->target);
    if (!t) return 0;
    double small[16];
    std::vector<double> many;
    double* a = small;
    if (t->arity > 16) {
        many.resize(size_t(t->arity));
        a = many.data();
    }
    const Machine::Object* last = static_cast<const Machine::Object*>(c->last_object);
    for (int i = 0; i < t->arity; ++i) {
        MemOperand mo;
        mo.disp = int32_t(c->r[ESP] + 8u * uint32_t(i));
        uint32_t fault_at;
        const uint8_t* p = m.resolve(mo, c->r, 8, kRead, last, c->scratch, fault_at);
        if (!p) return 0;
        std::memcpy(&a[i], p, 8);
    }
    const long double r = m.run_trap(*t, a, c->host_cw, c->r[ESP], c->budget);
    std::memcpy(c->trap_result, &r, 10);
    return 1;
}

}  // namespace ia32
