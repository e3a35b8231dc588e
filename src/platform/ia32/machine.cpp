/*
 * Runs script calls inside the reserved guest address space. call_with lays the arguments out on
 * the guest stack and in the argument area, copies bound host arrays in, and loads the guest
 * control word with exceptions masked. It then runs translated native code when there is any and
 * finishes in the interpreter (Run) when that code hands over or fails. Decoded sequences and
 * translations are cached by entry address; forget_code drops them whenever a code block is
 * allocated or freed. Host functions are reached by calling trap addresses. run_trap saves the
 * stack top, argument floor and argument list around them, so a host function can call scripts
 * again. Budgets count instructions, and wall-clock time is checked periodically.
 */
#include "platform/ia32/machine.h"

#include "platform/ia32/layout.h"
#include "platform/ia32/native_run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ia32 {

namespace {

// Gives text such as "ERROR: what at 0x0001ABCD", with eight uppercase hex digits.
std::string message(const char* what, uint32_t addr) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "ERROR: %s at 0x%08X", what, addr);
    return buf;
}

// Arithmetic wraps modulo 2^32. An op value outside the enum returns a unchanged.
uint32_t alu(Alu op, uint32_t a, uint32_t b) {
    switch (op) {
    case Alu::Add: return a + b;
    case Alu::Or: return a | b;
    case Alu::And: return a & b;
    case Alu::Sub: return a - b;
    }
    return a;
}

// a is the destination. SubR and DivR swap the operands, so for FArithSti, which passes (st(i),
// st0), Sub gives st(i)-st0 and SubR gives st0-st(i).
__attribute__((always_inline)) inline F80 farith(FOp op, const F80& a, const F80& b) {
    switch (op) {
    case FOp::Add: return x87::add(a, b);
    case FOp::Mul: return x87::mul(a, b);
    case FOp::Sub: return x87::sub(a, b);
    case FOp::SubR: return x87::sub(b, a);
    case FOp::Div: return x87::div(a, b);
    case FOp::DivR: return x87::div(b, a);
    }
    return a;
}

// ST(0) op a memory image: S single, L double, I 32-bit integer.
#define CORVANE_FARITH_MEM(name, suffix, type)                                     \
    __attribute__((always_inline)) inline F80 name(FOp op, const F80& a, type m) {  \
        switch (op) {                                                              \
        case FOp::Add: return x87::add_##suffix(a, m);                             \
        case FOp::Mul: return x87::mul_##suffix(a, m);                             \
        case FOp::Sub: return x87::sub_##suffix(a, m);                             \
        case FOp::SubR: return x87::subr_##suffix(a, m);                           \
        case FOp::Div: return x87::div_##suffix(a, m);                             \
        case FOp::DivR: return x87::divr_##suffix(a, m);                           \
        }                                                                          \
        return a;                                                                  \
    }
// The three memory flavours: s takes single-precision bits, l takes double-precision bits, and i32
// takes a 32-bit integer.
CORVANE_FARITH_MEM(farith_s, s, uint32_t)
CORVANE_FARITH_MEM(farith_l, l, uint64_t)
CORVANE_FARITH_MEM(farith_i, i32, uint32_t)
#undef CORVANE_FARITH_MEM

F80 fconst(FConst c) {
    switch (c) {
    case FConst::Zero: return x87::zero();
    case FConst::One: return x87::one();
    case FConst::L2e: return x87::l2e();
    case FConst::Ln2: return x87::ln2();
    }
    return x87::zero();
}

// Copies the first 10 bytes of the host long double into an F80, treating them as the same 80-bit
// extended image.
F80 from_long_double(long double v) {
    F80 r;
    std::memcpy(&r, &v, 10);
    return r;
}

// Uses one unsigned comparison: an address below base wraps to a large value and fails. With base
// 0x40000 and size 0xC0000, address 0x3FFFF gives 0xFFFFFFFF, which is not below size.
bool in_area(uint32_t addr, uint32_t base, uint32_t size) { return addr - base < size; }

// Argument copies: most are one double (a reference), copied without a library call.
void copy_doubles(void* to, const void* from, uint32_t bytes) {
    // A fixed 8-byte copy needs no size argument. A zero size skips memcpy entirely, so from may
    // then be null, which is what lay_out passes for a null array.
    if (bytes == 8) std::memcpy(to, from, 8);
    else if (bytes) std::memcpy(to, from, bytes);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Set-up

Machine::Machine() {
    // If the 4 GiB reservation failed, the constructor stops here: nothing is committed, no trap
    // slot is added and reset is not run.
    if (!mem_.ok()) return;
    // The && chain stops at the first failed commit. kObjects marks the two areas where accesses
    // are checked against argument copies or bound objects.
    ok_ = mem_.commit(kDataBase, kDataSize, kRead | kWrite) &&
          mem_.commit(kRodataBase, kRodataSize, kRead) &&
          mem_.commit(kBoundBase, kBoundSize, kRead | kWrite | kObjects) &&
          mem_.commit(kStackBase, kStackSize, kRead | kWrite) &&
          mem_.commit(kArgBase, kArgSize, kRead | kWrite | kObjects) &&
          mem_.commit(kCodeBase, kCodeSize, kRead | kExec);
    arena_ = CodeArena(kCodeBase, kCodeSize);
    // Because slot 0 is taken, the first trap add_trap hands out is index 1, at kTrapBase + 16.
    traps_.push_back({nullptr, nullptr, 0});  // trap 0: the host entry's return address
    reset();
}

// Drops all code blocks, caches, bound objects and argument copies, and restores the default
// budget and control word. Registered traps are kept.
void Machine::reset() {
    arena_.reset();
    decoded_.clear();
    native_.clear();
    last_native_ = nullptr;
    last_entry_.reset();
    bound_.clear();
    bound_next_ = kBoundBase;
    args_.clear();
    budget = kDefaultBudget;
    control_word = kDefaultControlWord;
    end_time_budget();
}

void Machine::start_time_budget(uint32_t ms) {
    deadline_ = Clock::now() + std::chrono::milliseconds(ms);
    time_budget_ms_ = ms;
    out_of_time_ = false;
}

void Machine::end_time_budget() {
    deadline_ = Clock::time_point::max();
    out_of_time_ = false;
}

bool Machine::out_of_time() {
    // The result latches: once true it stays true until start_time_budget or end_time_budget. A
    // deadline of max() means no limit and skips the clock read.
    if (!out_of_time_ && deadline_ != Clock::time_point::max()) out_of_time_ = Clock::now() >= deadline_;
    return out_of_time_;
}

std::string Machine::time_message() const {
    return "ERROR: script stopped after " + std::to_string(time_budget_ms_) + " ms of script time";
}

uint32_t Machine::add_trap(HostFunction fn, void* user, int arity) {
    // Returns 0 for a null function, a negative arity or a full trap area. The area has
    // (0x20000-0x10000)/16 = 4096 slots including slot 0, so at most 4095 host functions can be
    // added.
    if (!fn || arity < 0 || traps_.size() >= (kTrapEnd - kTrapBase) / kTrapStride) return 0;
    traps_.push_back({fn, user, arity});
    return kTrapBase + uint32_t(traps_.size() - 1) * kTrapStride;
}

uint32_t Machine::bind_object(double* data, uint32_t count) {
    // Binding the same pointer with the same size again returns the existing mirror address.
    for (const Object& o : bound_)
        if (o.data == data && o.size == count * 8) return o.start;
    // The size is computed in 64 bits so count*8 cannot wrap before the capacity check. Mirrors
    // are handed out in rising address order and never reused before reset, which keeps bound_
    // sorted by start, as object_at's binary search needs. The area holds 0xC0000 bytes, that is
    // 98304 doubles in total.
    const uint64_t size = uint64_t(count) * 8;
    if (!ok() || !data || size == 0 || bound_next_ + size > uint64_t(kBoundBase) + kBoundSize) return 0;
    bound_.push_back({bound_next_, uint32_t(size), data});
    bound_next_ += uint32_t(size);
    return bound_.back().start;
}

uint8_t* Machine::code_alloc(uint32_t size) {
    if (!ok()) return nullptr;
    const uint32_t addr = arena_.alloc(size);
    if (!addr) return nullptr;
    // The new block may cover addresses of freed code, so any decode or translation cached there
    // is dropped.
    forget_code(addr, size);
    return host(addr);
}

void Machine::code_free(const void* block) {
    if (!block || !is_code(block)) return;
    const uint32_t addr = guest(block);
    uint32_t start, size;
    // Only the exact start of an arena block frees it. A pointer into the middle of a block is
    // ignored.
    if (!arena_.find(addr, start, size) || start != addr) return;
    forget_code(start, size);
    arena_.free(addr);
}

bool Machine::is_code(const void* block) const {
    return mem_.holds(block) && in_area(mem_.guest(block), kCodeBase, kCodeSize);
}

void Machine::forget_code(uint32_t start, uint32_t size) {
    // The single-entry shortcuts may point at entries erased below, so they are cleared first.
    last_entry_.reset();
    last_native_ = nullptr;
    for (auto it = decoded_.begin(); it != decoded_.end();) {
        // Keys are entry addresses. The unsigned test removes exactly those in [start,
        // start+size).
        if (it->first - start < size) it = decoded_.erase(it);
        else ++it;
    }
    for (auto it = native_.begin(); it != native_.end();) {
        if (it->first - start < size) it = native_.erase(it);
        else ++it;
    }
}

// Checks the last entry first, then the cache. Only an address that starts a sequence (index 0) is
// translated. Otherwise, or when translate fails, a Translation with a null block is still stored,
// so the attempt is not repeated until forget_code.
const Machine::Translation& Machine::native_at(uint32_t entry) {
    if (last_native_ && last_native_entry_ == entry) return *last_native_;
    auto it = native_.find(entry);
    if (it != native_.end()) {
        last_native_entry_ = entry;
        return *(last_native_ = &it->second);
    }
    int index;
    std::shared_ptr<Sequence> seq = sequence_at(entry, index);
    std::shared_ptr<NativeBlock> block;
    if (seq && index == 0) block = translate(*seq, host(seq->start), fixed_access());
    last_native_entry_ = entry;
    return *(last_native_ = &native_.emplace(entry, Translation{std::move(block), seq}).first->second);
}

// Fixed addresses reach memory directly when committed with the rights needed outside the
// object areas, or inside a bound object (those stay until reset).
FixedAccess Machine::fixed_access() const {
    // An access outside the object areas is direct when it has the needed rights. Inside the bound
    // area it must also lie wholly in one bound object. For example, with a 16-byte object at
    // 0x40000, an 8-byte access at 0x4000C needs 12+8=20 bytes and is refused. Argument copies
    // never qualify.
    return [this](uint32_t addr, uint32_t size, uint8_t need) {
        const uint8_t rights = mem_.rights(addr, size);
        if ((rights & (need | kObjects)) == need) return true;
        if ((rights & need) != need || !in_area(addr, kBoundBase, kBoundSize)) return false;
        const Object* o = object_at(addr);
        return o && addr - o->start + uint64_t(size) <= o->size;
    };
}

// Translates afresh with a line sink, without touching the native_ cache.
std::vector<std::string> Machine::native_listing(uint32_t entry) {
    std::vector<std::string> lines;
    uint32_t start, size;
    int index;
    if (!ok() || !arena_.find(entry, start, size)) return lines;
    const std::shared_ptr<Sequence> seq = sequence_at(entry, index);
    if (seq && index == 0) translate(*seq, host(seq->start), fixed_access(), &lines);
    return lines;
}

void Machine::prepare(uint32_t entry) {
    uint32_t start, size;
    // Lets a caller pay for translation before the first call. Only addresses inside an arena
    // block are considered.
    if (ok() && arena_.find(entry, start, size)) native_at(entry);
}

bool Machine::translated(uint32_t entry) const {
    auto it = native_.find(entry);
    // True only after native_at has run for this entry and produced a block.
    return it != native_.end() && it->second.block;
}

// index receives the position of addr in the returned sequence.
std::shared_ptr<Sequence> Machine::sequence_at(uint32_t addr, int& index) {
    if (last_entry_ && last_entry_->start == addr) {
        index = 0;
        return last_entry_;
    }
    uint32_t start, size;
    if (!arena_.find(addr, start, size)) return nullptr;
    auto it = decoded_.find(start);
    // An address inside the sequence decoded from its block's start reuses that sequence at a
    // nonzero index.
    if (it != decoded_.end() && (index = it->second->index_of(addr)) >= 0) return it->second;
    it = decoded_.find(addr);
    // Otherwise the code is decoded from addr to the end of its block and cached under addr, so it
    // starts a sequence.
    if (it == decoded_.end())
        it = decoded_.emplace(addr, decode(host(addr), addr, start + size - addr)).first;
    index = 0;
    last_entry_ = it->second;
    return it->second;
}

const Machine::Object* Machine::object_at(uint32_t addr) const {
    // Arguments and bound objects live in separate lists. The area the address falls in picks
    // which list is searched.
    const std::vector<Object>* list = in_area(addr, kArgBase, kArgSize)     ? &args_
                                      : in_area(addr, kBoundBase, kBoundSize) ? &bound_
                                                                              : nullptr;
    if (!list) return nullptr;
    if (list->size() <= 16) {  // the usual case: a few arguments
        for (const Object& o : *list)
            if (addr - o.start < std::max<uint32_t>(o.size, 1)) return &o;
        return nullptr;
    }
    // For longer lists, a binary search relies on the list being sorted by start, which holds
    // because both lists are filled in rising address order.
    auto it = std::upper_bound(list->begin(), list->end(), addr,
                               [](uint32_t a, const Object& o) { return a < o.start; });
    if (it == list->begin()) return nullptr;
    --it;
    return addr - it->start < std::max<uint32_t>(it->size, 1) ? &*it : nullptr;
}

uint8_t* Machine::plain_slow(uint32_t ea, uint32_t size, uint8_t need, uint8_t rights, const Object*& last,
                             uint8_t* scratch, uint32_t& fault_at) const {
    // Missing rights are a fault: null is returned with the address.
    if ((rights & need) != need) {
        fault_at = ea;
        return nullptr;
    }
    // The object of the previous access is tried before a lookup. A zero-size object never matches
    // here.
    const Object* o = last && ea - last->start < last->size ? last : object_at(ea);
    // An access that does not lie wholly inside one object is skipped. It gets zeroed scratch, so
    // a read yields zero and a write lands in the scratch buffer.
    if (!o || ea - o->start + uint64_t(size) > o->size) return static_cast<uint8_t*>(std::memset(scratch, 0, 16));
    last = o;
    return host(ea);
}

// An indexed element access stays inside the object its base address lies in: an
// argument or bound array, otherwise the single double at the base.
uint8_t* Machine::indexed(const MemOperand& mo, const uint32_t* r, uint32_t size, uint8_t need, const Object*& last,
                          uint8_t* scratch, uint32_t& fault_at) const {
    // The bounds come from the object that the base address lies in. Without one, only the 8 bytes
    // starting at the base are reachable.
    uint32_t base = uint32_t(mo.disp);
    if (mo.base != kNoReg) base += r[mo.base];
    uint32_t start = base, limit = 8;
    if (const Object* o = object_at(base)) {
        start = o->start;
        limit = o->size;
        last = o;
    }
    // The index register is signed before scaling. For example, with a 4-double array at 0x200000,
    // index 5 and scale 3, the offset is 40 and 40+8 > 32, so the access gets scratch; a negative
    // index does too.
    const int64_t offset = int64_t(base - start) + (int64_t(int32_t(r[mo.index])) << mo.scale);
    if (offset < 0 || offset + size > limit) return static_cast<uint8_t*>(std::memset(scratch, 0, 16));
    const uint32_t ea = start + uint32_t(offset);
    // Even an access inside its bounds still faults when the memory lacks the needed rights.
    if (!mem_.allows(ea, size, need)) {
        fault_at = ea;
        return nullptr;
    }
    return host(ea);
}

uint8_t* Machine::resolve(const MemOperand& mo, const uint32_t* r, uint32_t size, uint8_t need, const Object*& last,
                          uint8_t* scratch, uint32_t& fault_at) const {
    // The same path as Run::at, with the register file passed in instead of taken from a Cpu.
    if (mo.index != kNoReg) return indexed(mo, r, size, need, last, scratch, fault_at);
    uint32_t ea = uint32_t(mo.disp);
    if (mo.base != kNoReg) ea += r[mo.base];
    const uint8_t rights = mem_.rights(ea, size);
    if ((rights & (need | kObjects)) == need) return host(ea);
    return plain_slow(ea, size, need, rights, last, scratch, fault_at);
}

const Machine::Trap* Machine::trap_at(uint32_t target) const {
    // Only exact multiples of the stride from 1 to traps_.size()-1 are calls. Slot 0 is the host
    // return and is never called. A target below kTrapBase wraps to a huge n and is rejected.
    const uint32_t n = (target - kTrapBase) / kTrapStride;
    if ((target - kTrapBase) % kTrapStride || n == 0 || n >= traps_.size()) return nullptr;
    return &traps_[n];
}

// Bound objects go out before and come back after the host function, which runs under
// the host's own control word.
long double Machine::run_trap(const Trap& t, const double* args, uint16_t host_cw, uint32_t esp, uint64_t& left) {
    // The host function sees whatever the script wrote to bound objects.
    sync_bound_out();
    x87::set_control(host_cw);
    // The caller's frame lies at esp and above, its argument copies in args_: a script the
    // host function calls starts below the one and after the other. A caller whose ESP
    // left the stack gives nested calls no stack at all.
    const uint32_t outer_top = stack_top_, outer_floor = arg_floor_;
    // The nested stack top is the caller's ESP rounded down to 16 bytes: ESP 0x1FFF38 gives
    // 0x1FFF30. kStackBase leaves zero bytes, so lay_out refuses any nested call.
    stack_top_ = esp > kStackBase && esp <= outer_top ? esp & ~15u : kStackBase;
    // Nested argument copies start after the caller's last copy, so they cannot overwrite it.
    if (!args_.empty()) arg_floor_ = args_.back().start + uint32_t(argument_area_bytes(args_.back().size / 8));
    std::vector<Object> outer_args;
    outer_args.swap(args_);  // keeps the buffer translated code and last_object point into
    ++nesting_;
    // Nested calls spend from nested_left_, and call_with writes back what they leave.
    nested_left_ = left;
    const long double r = t.fn(t.user, args);
    left = out_of_time() ? 0 : nested_left_;  // the call ends at its next instruction
    --nesting_;
    args_.swap(outer_args);
    stack_top_ = outer_top;
    arg_floor_ = outer_floor;
    // Copying in again after the call makes the host's changes to bound arrays visible to the
    // script.
    sync_bound_in();
    return r;
}

void Machine::sync_bound_in() {
    for (const Object& o : bound_) std::memcpy(host(o.start), o.data, o.size);
}

void Machine::sync_bound_out() {
    for (const Object& o : bound_) std::memcpy(o.data, host(o.start), o.size);
}

// On return, [esp] holds kHostReturn, followed by the arguments in order: a Value takes 8 bytes
// inline, and any other kind takes a 4-byte address. Values that are neither Value nor Function
// are copied into the argument area. For example, (Value, Ref) gives stack_bytes 12 and esp =
// top-16: the double is at esp+4, and at esp+12 is the address of the copy at arg_floor_.
bool Machine::lay_out(std::span<const CallArg> args, Cpu& cpu, std::string& error) {
    args_.clear();
    if (nesting_ > kMaxNesting) {
        error = "ERROR: script calls nested too deeply";
        return false;
    }
    uint64_t stack_bytes = 0;
    for (const CallArg& a : args) stack_bytes += a.kind == CallArg::Kind::Value ? 8 : 4;
    if (stack_bytes > kStackSize / 2) {
        error = "ERROR: too many arguments";
        return false;
    }
    // A nested call keeps at least a sixteenth of the stack for its own frames.
    if (stack_bytes + 4 + kStackSize / 16 > stack_top_ - kStackBase) {
        error = "ERROR: no stack left for a nested script call";
        return false;
    }
    const uint32_t esp = stack_top_ - uint32_t(stack_bytes) - 4;
    uint32_t pos = esp + 4, next = arg_floor_;
    for (const CallArg& a : args) {
        if (a.kind == CallArg::Kind::Value) {
            std::memcpy(host(pos), &a.value, 8);
            pos += 8;
            continue;
        }
        uint32_t value = a.address;
        if (a.kind != CallArg::Kind::Function) {
            // A null data pointer gives a zero-size copy that still has an address and an entry in
            // args_.
            const uint64_t size = uint64_t(a.data ? a.count : 0) * 8;
            if (next + argument_area_bytes(size / 8) > uint64_t(kArgBase) + kArgSize) {
                error = "ERROR: arguments too large";
                return false;
            }
            copy_doubles(host(next), a.data, size);
            // args_ follows the argument order, and copy_back walks the arguments the same way to
            // pair each Ref or Array with its copy.
            args_.push_back({next, uint32_t(size), a.data});
            value = next;
            next += uint32_t(argument_area_bytes(size / 8));
        }
        std::memcpy(host(pos), &value, 4);
        pos += 4;
    }
    // The script's final ret pops this address, which ends the run.
    std::memcpy(host(esp), &kHostReturn, 4);
    cpu.r[ESP] = esp;
    return true;
}

void Machine::copy_back(std::span<const CallArg> args) {
    size_t k = 0;
    for (const CallArg& a : args) {
        if (a.kind != CallArg::Kind::Ref && a.kind != CallArg::Kind::Array) continue;
        const Object& o = args_[k++];
        copy_doubles(a.data, host(o.start), o.size);
    }
}

// ---------------------------------------------------------------------------------------
// The interpreter

struct Machine::Run {
    // host_cw is the host's control word, which host functions run under.
    Machine& m;
    Cpu& cpu;
    Fpu& fpu;
    uint16_t host_cw;
    uint16_t host_now;  // the control word on the host FPU
    std::string error;
    // 16 bytes cover the widest access, the 10-byte FLdM80.
    alignas(16) uint8_t scratch[16];
    // frames shadows the guest call stack so that a ret to the expected address resumes without a
    // sequence lookup.
    struct Frame { std::shared_ptr<Sequence> seq; int index; uint32_t ret; };
    std::vector<Frame> frames;
    std::shared_ptr<Sequence> seq;
    const Op* ops = nullptr;
    const Object* last_object = nullptr;  // the argument or bound object accessed last
    int pc = 0;

    Run(Machine& machine, Cpu& c, uint16_t hcw)
        : m(machine), cpu(c), fpu(c.fpu), host_cw(hcw), host_now(uint16_t(c.fpu.cw | 0x3F)) {}

    // Always returns false, so callers can write return fault(...).
    bool fault(std::string msg) {
        error = std::move(msg);
        return false;
    }

    // Transfers control to a guest address.
    bool go(uint32_t addr) {
        int index;
        auto s = m.sequence_at(addr, index);
        if (!s) return fault(message("jump outside code", addr));
        seq = std::move(s);
        ops = seq->ops.data();
        pc = index;
        return true;
    }

    // ----- memory
    uint32_t address(const MemOperand& mo) const {
        // Wraps modulo 2^32. Used for Lea and for accesses with no index register.
        uint32_t a = uint32_t(mo.disp);
        if (mo.base != kNoReg) a += cpu.r[mo.base];
        if (mo.index != kNoReg) a += cpu.r[mo.index] << mo.scale;
        return a;
    }

    // Host pointer for a guest access of size bytes, the scratch buffer when the access
    // is skipped (outside an argument or bound object), or null after a fault.
    __attribute__((always_inline)) uint8_t* at(const MemOperand& mo, uint32_t size, uint8_t need) {
        // With an index register the access is bounded by its object, so it takes the indexed
        // path.
        if (mo.index != kNoReg) return indexed(mo, size, need);
        return plain(address(mo), size, need);
    }

    __attribute__((always_inline)) uint8_t* plain(uint32_t ea, uint32_t size, uint8_t need) {
        const uint8_t rights = m.mem_.rights(ea, size);
        // The fast path covers memory that has the needed rights and is not an object area.
        if ((rights & (need | kObjects)) == need) return m.host(ea);
        return plain_slow(ea, size, need, rights);
    }

    // A skipped access returns scratch and is not an error; only a null result records the
    // message.
    uint8_t* plain_slow(uint32_t ea, uint32_t size, uint8_t need, uint8_t rights) {
        uint32_t fault_at = 0;
        uint8_t* p = m.plain_slow(ea, size, need, rights, last_object, scratch, fault_at);
        if (!p) fault(message("memory access outside the script's memory", fault_at));
        return p;
    }

    uint8_t* indexed(const MemOperand& mo, uint32_t size, uint8_t need) {
        uint32_t fault_at = 0;
        uint8_t* p = m.indexed(mo, cpu.r, size, need, last_object, scratch, fault_at);
        if (!p) fault(message("memory access outside the script's memory", fault_at));
        return p;
    }

    template <typename T>
    __attribute__((always_inline)) bool read(const MemOperand& mo, T& v) {
        const uint8_t* p = at(mo, sizeof(T), kRead);
        if (!p) return false;
        std::memcpy(&v, p, sizeof(T));
        return true;
    }
    template <typename T>
    __attribute__((always_inline)) bool write(const MemOperand& mo, T v) {
        uint8_t* p = at(mo, sizeof(T), kWrite);
        if (!p) return false;
        std::memcpy(p, &v, sizeof(T));
        return true;
    }
    bool push32(uint32_t v) {
        MemOperand mo;
        // The store goes below ESP first and ESP moves only after it succeeded, so a faulting push
        // leaves ESP unchanged. pop32 likewise moves ESP only after a successful read.
        mo.disp = int32_t(cpu.r[ESP] - 4);
        if (!write(mo, v)) return false;
        cpu.r[ESP] -= 4;
        return true;
    }
    bool pop32(uint32_t& v) {
        MemOperand mo;
        mo.base = ESP;
        if (!read(mo, v)) return false;
        cpu.r[ESP] += 4;
        return true;
    }

    // ----- x87 stack
    F80& st(unsigned i) { return fpu.st[(fpu.top + i) & 7]; }
    // Values are copied field by field: an x87 result was just stored as 10 bytes, and a
    // 16-byte reload of it would wait for the store to complete.
    static void put(F80& to, const F80& v) {
        // Assigning the two fields writes only the 10 meaningful bytes.
        to.mant = v.mant;
        to.se = v.se;
    }
    void set(unsigned i, const F80& v) {
        const unsigned p = (fpu.top + i) & 7;
        put(fpu.st[p], v);
        // The register is marked occupied in the valid mask.
        fpu.valid |= uint8_t(1u << p);
    }
    // A push onto an occupied register is a masked stack overflow: the indefinite.
    void push(const F80& v) {
        // Top moves down modulo 8. If that register is still valid, all eight are in use and the
        // indefinite is stored instead of v.
        fpu.top = (fpu.top - 1) & 7;
        const uint8_t bit = uint8_t(1u << fpu.top);
        put(fpu.st[fpu.top], (fpu.valid & bit) ? kIndefinite : v);
        fpu.valid |= bit;
    }
    // Empty registers hold the indefinite, so reading one gives what a masked stack
    // underflow gives.
    void pop() { free_reg(fpu.top); fpu.top = (fpu.top + 1) & 7; }
    void free_reg(unsigned p) {
        // Stores the indefinite and clears the valid bit, so a later read sees the underflow
        // value.
        fpu.st[p & 7] = kIndefinite;
        fpu.valid &= uint8_t(~(1u << (p & 7)));
    }
    // Keeps only the condition-code bits of a status word.
    void set_cond(uint16_t sw) { fpu.cond = sw & kCondMask; }

    uint16_t ax() const { return uint16_t(cpu.r[EAX]); }
    // Writing AX keeps the upper 16 bits of EAX.
    void set_ax(uint16_t v) { cpu.r[EAX] = (cpu.r[EAX] & 0xFFFF0000u) | v; }

    // No return address is pushed for a trap, so argument i is the double at ESP+8i: arity 2 reads
    // [esp] and [esp+8]. More than 16 arguments use a heap buffer. run_trap leaves the host
    // control word loaded, so the guest word is restored before the result is pushed as ST0.
    bool call_trap(uint32_t target, uint64_t& left) {
        const Trap* trap = m.trap_at(target);
        if (!trap) return fault(message("call to an unknown host function", target));
        const Trap& t = *trap;
        double args[16];
        std::vector<double> many;
        double* a = args;
        if (t.arity > 16) {
            many.resize(size_t(t.arity));
            a = many.data();
        }
        for (int i = 0; i < t.arity; ++i) {
            MemOperand mo;
            mo.disp = int32_t(cpu.r[ESP] + 8u * uint32_t(i));
            if (!read(mo, a[i])) return false;
        }
        const long double r = m.run_trap(t, a, host_cw, cpu.r[ESP], left);
        x87::set_control(host_now);
        push(from_long_double(r));
        return true;
    }

    bool call(uint32_t target, uint32_t ret, uint64_t& left) {
        // A trap runs in place and execution continues after the call. Any other target pushes the
        // return address and records a frame resuming at pc+1.
        if (in_area(target, kTrapBase, kTrapEnd - kTrapBase)) {
            if (!call_trap(target, left)) return false;
            ++pc;
            return true;
        }
        if (!push32(ret)) return false;
        frames.push_back({seq, pc + 1, ret});
        return go(target);
    }

    bool ret(bool& done) {
        uint32_t addr;
        if (!pop32(addr)) return false;
        // Popping kHostReturn means the outermost script returned.
        if (addr == kHostReturn) {
            done = true;
            return true;
        }
        if (!frames.empty()) {
            Frame f = std::move(frames.back());
            frames.pop_back();
            // The frame is dropped even when the popped address differs, for example after the
            // script rewrote its return address; that address is then looked up with go.
            if (f.ret == addr) {
                seq = std::move(f.seq);
                ops = seq->ops.data();
                pc = f.index;
                return true;
            }
        }
        return go(addr);
    }

    bool jump(const Op& op) {
        // A non-negative target is an index in the current sequence, resolved by the decoder.
        // Otherwise imm is an absolute address.
        if (op.target >= 0) {
            pc = op.target;
            return true;
        }
        return go(op.imm);
    }

    __attribute__((always_inline)) bool step(const Op& op, bool& done, uint64_t& left);
    bool execute(uint32_t entry, uint64_t budget, uint64_t& left, uint64_t& x87_count) {
        return go(entry) && loop(budget, left, x87_count);
    }
    // Goes on at an instruction of a sequence (where translated code handed over).
    bool resume(std::shared_ptr<Sequence> s, int index, uint64_t budget, uint64_t& left, uint64_t& x87_count) {
        seq = std::move(s);
        ops = seq->ops.data();
        pc = index;
        return loop(budget, left, x87_count);
    }
    bool loop(uint64_t budget, uint64_t& left_out, uint64_t& x87_count);
};

// Non-control ops fall through to the pc increment at the end, while control ops set pc or the
// sequence themselves and return. Any fault returns false with error set.
inline bool Machine::Run::step(const Op& op, bool& done, uint64_t& left) {
    uint32_t* r = cpu.r;
    switch (op.kind) {
    case OpKind::Invalid:
        switch (InvalidWhy(op.r)) {
        case InvalidWhy::Ud2: return fault(message("invalid instruction (UD2)", op.addr));
        case InvalidWhy::End: return fault(message("code runs past the end of its block", op.addr));
        default: return fault(message("invalid instruction", op.addr));
        }
    case OpKind::Nop: break;
    case OpKind::MovRI: r[op.r] = op.imm; break;
    case OpKind::MovRM: if (!read(op.m, r[op.r])) return false; break;
    case OpKind::MovMR: if (!write(op.m, r[op.r])) return false; break;
    case OpKind::MovRR: r[op.r] = r[op.r2]; break;
    case OpKind::AluRI:
        r[op.r] = alu(Alu(op.r2), r[op.r], op.imm);
        // ZF is the only flag kept, and only the ops that set it here update it.
        cpu.zf = r[op.r] == 0;
        break;
    case OpKind::AluRM: {
        uint32_t v;
        if (!read(op.m, v)) return false;
        r[op.r] = alu(Alu(op.r2), r[op.r], v);
        cpu.zf = r[op.r] == 0;
        break;
    }
    case OpKind::AluMI: {
        uint32_t v;
        if (!read(op.m, v)) return false;
        v = alu(Alu(op.r2), v, op.imm);
        if (!write(op.m, v)) return false;
        cpu.zf = v == 0;
        break;
    }
    case OpKind::ShrRI:
        // A zero count changes neither the register nor ZF.
        if (op.imm) {
            r[op.r] >>= op.imm;
            cpu.zf = r[op.r] == 0;
        }
        break;
    // The product wraps modulo 2^32 and leaves ZF alone.
    case OpKind::ImulRRI: r[op.r] = r[op.r2] * op.imm; break;
    case OpKind::PushR: if (!push32(r[op.r])) return false; break;
    case OpKind::PopR: {
        uint32_t v;
        if (!pop32(v)) return false;
        r[op.r] = v;
        break;
    }
    case OpKind::PushI: if (!push32(op.imm)) return false; break;
    case OpKind::Lea: r[op.r] = address(op.m); break;
    case OpKind::Mov16RM: {
        uint16_t v;
        if (!read(op.m, v)) return false;
        set_ax(v);
        break;
    }
    case OpKind::Mov16MR: if (!write(op.m, ax())) return false; break;
    case OpKind::Alu16RI:
        set_ax(uint16_t(alu(Alu(op.r2), ax(), op.imm)));
        cpu.zf = ax() == 0;
        break;
    // ZF comes from AX AND imm, and the result is not stored.
    case OpKind::Test16RI: cpu.zf = (ax() & op.imm) == 0; break;
    case OpKind::Xchg16MR: {
        uint16_t v;
        // Both the read and the write happen before AX changes, so a fault on either leaves AX
        // intact.
        if (!read(op.m, v) || !write(op.m, ax())) return false;
        set_ax(v);
        break;
    }
    case OpKind::AndAhI: {
        // Works on bits 8-15 of EAX. For example, EAX 0x1234 with imm 0x41 gives AH = 0x12 & 0x41
        // = 0, so EAX becomes 0x0034 and ZF is set.
        const uint32_t ah = (r[EAX] >> 8) & op.imm;
        r[EAX] = (r[EAX] & 0xFFFF00FFu) | (ah << 8);
        cpu.zf = ah == 0;
        break;
    }
    case OpKind::CallR: {
        // Scripts the host function calls spend from the budget. A copy goes by reference,
        // so that the loop's counter itself can stay in a register.
        uint64_t trap_left = left;
        // The return address is the byte after this instruction.
        const bool ok = call(r[op.r], op.addr + op.len, trap_left);
        left = trap_left;
        return ok;
    }
    case OpKind::Ret: return ret(done);
    case OpKind::Jmp: return jump(op);
    case OpKind::Jz: if (cpu.zf) return jump(op); break;
    case OpKind::Jnz: if (!cpu.zf) return jump(op); break;

    case OpKind::FLdConst: push(fconst(FConst(op.r))); break;
    // The value is copied before push moves top, since that changes which register st(op.r) names.
    case OpKind::FLdSt: { const F80 v = st(op.r); push(v); break; }
    case OpKind::FLdM32: { uint32_t v; if (!read(op.m, v)) return false; push(x87::from_f32(v)); break; }
    case OpKind::FLdM64: { uint64_t v; if (!read(op.m, v)) return false; push(x87::from_f64(v)); break; }
    case OpKind::FLdM80: {
        F80 v;
        // F80 is wider than the 10-byte memory image, so the bytes are copied by hand rather than
        // through read<T>.
        const uint8_t* p = at(op.m, 10, kRead);
        if (!p) return false;
        std::memcpy(&v, p, 10);
        push(v);
        break;
    }
    case OpKind::FIldM32: { uint32_t v; if (!read(op.m, v)) return false; push(x87::from_i32(v)); break; }
    case OpKind::FIldM64: { uint64_t v; if (!read(op.m, v)) return false; push(x87::from_i64(v)); break; }
    case OpKind::FStSt: set(op.r, st(0)); break;
    case OpKind::FStpSt: set(op.r, st(0)); pop(); break;
    case OpKind::FStM64: if (!write(op.m, x87::to_f64(st(0)))) return false; break;
    // The store happens before the pop, so a faulting store leaves the stack intact.
    case OpKind::FStpM64: if (!write(op.m, x87::to_f64(st(0)))) return false; pop(); break;
    case OpKind::FIstM32: if (!write(op.m, x87::to_i32(st(0)))) return false; break;
    case OpKind::FIstpM32: if (!write(op.m, x87::to_i32(st(0)))) return false; pop(); break;
    case OpKind::FIstpM64: if (!write(op.m, x87::to_i64(st(0)))) return false; pop(); break;
    case OpKind::FArithSt0: set(0, farith(FOp(op.r2), st(0), st(op.r))); break;
    case OpKind::FArithSti:
        set(op.r, farith(FOp(op.r2 & 0x7F), st(op.r), st(0)));
        if (op.r2 & 0x80) pop();
        break;
    case OpKind::FArithM32: { uint32_t v; if (!read(op.m, v)) return false; set(0, farith_s(FOp(op.r2), st(0), v)); break; }
    case OpKind::FArithM64: { uint64_t v; if (!read(op.m, v)) return false; set(0, farith_l(FOp(op.r2), st(0), v)); break; }
    case OpKind::FArithI32: { uint32_t v; if (!read(op.m, v)) return false; set(0, farith_i(FOp(op.r2), st(0), v)); break; }
    case OpKind::FCom: set_cond(x87::com(st(0), st(op.r))); if (op.r2) pop(); break;
    case OpKind::FComM32: { uint32_t v; if (!read(op.m, v)) return false; set_cond(x87::com_s(st(0), v)); if (op.r2) pop(); break; }
    case OpKind::FComM64: { uint64_t v; if (!read(op.m, v)) return false; set_cond(x87::com_l(st(0), v)); if (op.r2) pop(); break; }
    // FComi sets ZF directly instead of the FPU condition bits.
    case OpKind::FComi: cpu.zf = x87::comi_zf(st(0), st(op.r)); if (op.r2) pop(); break;
    case OpKind::FTst: set_cond(x87::tst(st(0))); break;
    case OpKind::FChs: set(0, x87::chs(st(0))); break;
    case OpKind::FAbs: set(0, x87::abs(st(0))); break;
    case OpKind::FSqrt: set(0, x87::sqrt(st(0))); break;
    case OpKind::F2xm1: set(0, x87::f2xm1(st(0))); break;
    case OpKind::FSin: { uint16_t sw; set(0, x87::sin(st(0), sw)); set_cond(sw); break; }
    case OpKind::FCos: { uint16_t sw; set(0, x87::cos(st(0), sw)); set_cond(sw); break; }
    case OpKind::FPtan: {
        uint16_t sw;
        F80 pushed;
        const F80 t = x87::ptan(st(0), sw, pushed);
        set_cond(sw);
        // C2 set means the operand was out of range: ST0 stays and nothing is pushed. Otherwise
        // the tangent replaces ST0 and the second value is pushed.
        if (!(sw & kC2)) {
            set(0, t);
            push(pushed);
        }
        break;
    }
    // The result goes to ST1, and the pop then makes it ST0.
    case OpKind::FPatan: set(1, x87::patan(st(1), st(0))); pop(); break;
    case OpKind::FYl2x: set(1, x87::yl2x(st(1), st(0))); pop(); break;
    case OpKind::FPrem: { uint16_t sw; set(0, x87::prem(st(0), st(1), sw)); set_cond(sw); break; }
    case OpKind::FFree: free_reg(fpu.top + op.r); break;
    // The status word is the kept condition bits with the stack top in bits 11-13.
    case OpKind::FNStswAx: set_ax(uint16_t(fpu.cond | (fpu.top << 11))); break;
    case OpKind::FNStcw: if (!write(op.m, fpu.cw)) return false; break;
    case OpKind::FLdcw: {
        uint16_t v;
        if (!read(op.m, v)) return false;
        fpu.cw = v;
        // Exceptions stay masked on the host; an unchanged word is not reloaded.
        if (uint16_t(v | 0x3F) != host_now) {
            host_now = uint16_t(v | 0x3F);
            x87::set_control(host_now);
        }
        break;
    }
    }
    ++pc;
    return true;
}

// Runs with `left_out` of the call's budget remaining (`budget` is what the message names).
// The counters live in locals while
// the loop runs: through the references they would go to memory on every instruction.
bool Machine::Run::loop(uint64_t budget, uint64_t& left_out, uint64_t& x87_count) {
    uint64_t left = left_out, fp = x87_count;
    bool done = false, ok = true;
    while (!done) {
        // Time is checked only when the low 16 bits of the remaining count are zero, that is once
        // per 65536 instructions. A spent time budget takes precedence in the message.
        if (left == 0 || ((left & 0xFFFF) == 0 && m.out_of_time())) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "ERROR: script stopped after %llu instructions",
                          static_cast<unsigned long long>(budget));
            ok = fault(m.out_of_time() ? m.time_message() : std::string(buf));
            break;
        }
        --left;
        const int at = pc;
        const Op& op = ops[at];
        // op.x87 adds one for each executed x87 op.
        fp += op.x87;
        if (!step(op, done, left)) {
            ok = false;
            break;
        }
    }
    left_out = left;
    x87_count = fp;
    return ok;
}

CallResult Machine::call(uint32_t entry, std::span<const CallArg> args) {
    // The engine setting picks the checked, native or interpreted path.
    if (engine == Engine::Check) return call_checked(entry, args);
    return call_with(entry, args, engine == Engine::Native);
}

CallResult Machine::call_with(uint32_t entry, std::span<const CallArg> args, bool native) {
    CallResult res;
    if (!ok()) {
        res.error = "ERROR: script machine unavailable";
        return res;
    }
    // Once the time budget is spent, every later call fails immediately without running.
    if (out_of_time()) {
        res.error = time_message();
        return res;
    }
    Cpu cpu;
    cpu.fpu.cw = control_word;
    if (!lay_out(args, cpu, res.error)) return res;
    sync_bound_in();
    const uint16_t host_cw = x87::control();
    // The low six bits mask all FPU exceptions on the host.
    x87::set_control(control_word | 0x3F);
    // A call made by a host function runs on what its caller has left.
    const uint64_t limit = nesting_ ? nested_left_ : budget;
    uint64_t left = limit;
    const Translation* t = native ? &native_at(entry) : nullptr;
    int resume = -1;  // where the interpreter starts in t's sequence; -1: at the entry
    if (t && t->block) {
        // Translated code fills the FPU registers itself when it hands over.
        res.ok = NativeRunner::run(*this, *t->block, cpu, host_cw, left, res.x87, resume);
    } else {
        // The interpreter starts with every FPU register holding the indefinite.
        for (F80& v : cpu.fpu.st) v = kIndefinite;
    }
    if (!res.ok) {
        Run run(*this, cpu, host_cw);
        // budget only names the limit in the error message; left is what is actually spent.
        res.ok = resume < 0 ? run.execute(entry, budget, left, res.x87)
                            : run.resume(t->seq, resume, budget, left, res.x87);
        if (!res.ok) res.error = std::move(run.error);
    }
    // For example, a limit of 1000 with 250 left reports 750 instructions.
    res.instructions = limit - left;
    if (nesting_) nested_left_ = left;
    if (res.ok) {
        // The result is ST0 rounded to a double. A script that left the stack empty returns the
        // indefinite.
        const uint64_t bits = x87::to_f64(cpu.fpu.st[cpu.fpu.top]);
        std::memcpy(&res.value, &bits, 8);
    }
    // The host control word comes back first, then bound objects and reference arguments go out to
    // the host, and the argument copies are released.
    x87::set_control(host_cw);
    sync_bound_out();
    copy_back(args);
    args_.clear();
    return res;
}

Machine& machine() {
    // One machine per process, built on first use. A function-local static is initialised only
    // once even under concurrent first calls.
    static Machine instance;
    return instance;
}

}  // namespace ia32
