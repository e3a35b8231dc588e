// The IA-32/x87 machine that runs compiled scripts. Code blocks live in the guest's code
// area; the host calls them through call(), which lays out cdecl arguments on the guest
// stack, interprets the block and returns ST(0). Host functions are reached through trap
// addresses. Every guest access is checked: a call can fail with a message, never fault.
#pragma once
#include "platform/ia32/code_arena.h"
#include "platform/ia32/decoder.h"
#include "platform/ia32/guest_memory.h"
#include "platform/ia32/layout.h"
#include "platform/ia32/native_translate.h"
#include "platform/ia32/x87.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace ia32 {

// A host function reachable from the guest: it receives its arity's doubles, read from
// the guest stack in cdecl order, and its result is pushed on the guest's x87 stack.
using HostFunction = long double (*)(void* user, const double* args);

// The bytes a Ref or Array argument of `count` doubles takes in the argument area (at
// least 8). The Ref and Array arguments of one call must fit in kArgSize together.
constexpr uint64_t argument_area_bytes(uint64_t count) { return count * 8 > 8 ? count * 8 : 8; }

struct CallArg {
    enum class Kind : uint8_t { Value, Ref, Array, Function };
    Kind kind = Kind::Value;
    double value = 0;          // Value
    double* data = nullptr;    // Ref (one double) and Array (count doubles), copied in and back
    uint32_t count = 0;        // Array
    uint32_t address = 0;      // Function: guest address of a code block or trap

    static CallArg val(double v) { CallArg a; a.value = v; return a; }
    static CallArg ref(double* p) { CallArg a; a.kind = Kind::Ref; a.data = p; a.count = 1; return a; }
    static CallArg array(double* p, uint32_t n) { CallArg a; a.kind = Kind::Array; a.data = p; a.count = n; return a; }
    static CallArg function(uint32_t addr) { CallArg a; a.kind = Kind::Function; a.address = addr; return a; }
};

struct CallResult {
    bool ok = false;
    double value = 0;
    std::string error;          // "ERROR: ..." when !ok
    uint64_t instructions = 0;  // executed by this call
    uint64_t x87 = 0;           // of which floating-point
};

struct Fpu {
    F80 st[8];
    uint8_t top = 0;
    uint8_t valid = 0;      // bit per physical register
    uint16_t cw = 0x027F;
    uint16_t cond = 0;      // C0..C3 of the status word
};

struct Cpu {
    uint32_t r[8] = {};
    bool zf = false;
    Fpu fpu;
};

// Which machine runs the calls: the interpreter (the reference), translated code (falling
// back to the interpreter wherever translation cannot match it exactly), or both on the same
// state, comparing everything a call leaves behind (for tests).
enum class Engine : uint8_t { Interpreter, Native, Check };

// Host state that helpers change and that Check mode must rewind between its two runs.
struct HostStateHook {
    std::function<std::string()> save;
    std::function<void(const std::string&)> restore;
};

class Machine {
public:
    static constexpr uint64_t kDefaultBudget = 50'000'000;
    // Host functions may call scripts again (an engine script draws a layer whose script
    // runs per vertex); deeper chains than this fail instead of exhausting the host stack.
    static constexpr int kMaxNesting = 8;
    // The control word every call starts with: round to nearest, 53-bit precision, all
    // exceptions masked (the 32-bit Windows default the scripts were written for).
    static constexpr uint16_t kDefaultControlWord = 0x027F;

    Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    bool ok() const { return mem_.ok() && ok_; }
    // Drops code blocks, decoded forms and bound objects; traps and runtime data stay.
    void reset();

    GuestMemory& memory() { return mem_; }
    uint8_t* host(uint32_t addr) const { return mem_.host(addr); }
    uint32_t guest(const void* p) const { return mem_.guest(p); }

    // Registers a host function; returns its trap address (0 when the trap area is full).
    uint32_t add_trap(HostFunction fn, void* user, int arity);
    // A guest mirror of count host doubles, copied in before and back after every call
    // and around every trap. The same host pointer always gets the same address.
    uint32_t bind_object(double* data, uint32_t count);

    // Code blocks: allocated in the code area, written by the host through host().
    uint8_t* code_alloc(uint32_t size);
    void code_free(const void* block);
    bool is_code(const void* block) const;

    CallResult call(uint32_t entry, std::span<const CallArg> args);
    // Translates the code at entry now (a new block, once its bytes are final) instead of
    // at its first call. Harmless for entries the translator does not accept.
    void prepare(uint32_t entry);
    // True when calls at entry run translated code (after prepare or a first call).
    bool translated(uint32_t entry) const;
    // The host code calls at entry would run, one line per instruction with its bytes and
    // assembly; empty when the entry's code is not translated (the interpreter runs it).
    std::vector<std::string> native_listing(uint32_t entry);

    uint64_t budget = kDefaultBudget;
    uint16_t control_word = kDefaultControlWord;

    // A time budget shared by every call until it ends (the editor gives each frame one, so
    // that costly scripts cannot stop it answering). Once `ms` milliseconds have passed, the
    // call in progress stops at its next host function call (the interpreter also looks
    // every 65536 instructions; translated code only at host calls, or when its instruction
    // budget runs out), and every further call fails at once, each with a message like the instruction
    // budget's. Without one, calls are bounded by instructions only.
    void start_time_budget(uint32_t ms);
    void end_time_budget();
    Engine engine = Engine::Native;  // kept by reset()

    // Check mode: calls whose two runs differed, and what differed in the first few.
    uint64_t check_mismatches = 0;
    std::string check_report;
    void set_host_state_hook(HostStateHook hook) { host_state_ = std::move(hook); }

private:
    struct Trap { HostFunction fn; void* user; int arity; };
    struct Object { uint32_t start, size; double* data; };

    struct Run;  // one call's interpreter state
    friend struct NativeRunner;

    CallResult call_with(uint32_t entry, std::span<const CallArg> args, bool native);
    CallResult call_checked(uint32_t entry, std::span<const CallArg> args);
    struct Translation {
        std::shared_ptr<NativeBlock> block;  // null: not translatable
        std::shared_ptr<Sequence> seq;
    };
    const Translation& native_at(uint32_t entry);
    FixedAccess fixed_access() const;

    // The interpreter's memory rules, shared with translated code: the host bytes of an
    // access (a zeroed scratch when it is skipped), or null on a fault at fault_at. last is
    // the argument or bound object reached last, updated when an object is reached.
    uint8_t* plain_slow(uint32_t ea, uint32_t size, uint8_t need, uint8_t rights, const Object*& last,
                        uint8_t* scratch, uint32_t& fault_at) const;
    uint8_t* indexed(const MemOperand& mo, const uint32_t* r, uint32_t size, uint8_t need, const Object*& last,
                     uint8_t* scratch, uint32_t& fault_at) const;
    uint8_t* resolve(const MemOperand& mo, const uint32_t* r, uint32_t size, uint8_t need, const Object*& last,
                     uint8_t* scratch, uint32_t& fault_at) const;
    const Trap* trap_at(uint32_t target) const;
    // Runs a host function called by the guest with ESP at esp and `left` of the budget.
    // Scripts it calls in turn run on the stack below esp, copy their arguments after the
    // caller's and spend from `left`.
    long double run_trap(const Trap& t, const double* args, uint16_t host_cw, uint32_t esp, uint64_t& left);

    bool lay_out(std::span<const CallArg> args, Cpu& cpu, std::string& error);
    void copy_back(std::span<const CallArg> args);
    void sync_bound_in();
    void sync_bound_out();
    const Object* object_at(uint32_t addr) const;
    std::shared_ptr<Sequence> sequence_at(uint32_t addr, int& index);
    void forget_code(uint32_t start, uint32_t size);

    GuestMemory mem_;
    CodeArena arena_{0, 0};
    bool ok_ = false;
    std::vector<Trap> traps_;
    std::vector<Object> bound_;    // in the bound area, sorted
    uint32_t bound_next_ = 0;
    std::vector<Object> args_;     // in the argument area, sorted
    // Where the next call's stack and argument copies start: the top of the stack and the
    // start of the argument area, or below and after those of the calls in progress.
    uint32_t stack_top_ = kStackBase + kStackSize;
    uint32_t arg_floor_ = kArgBase;
    int nesting_ = 0;              // host functions running inside calls
    // The budget the innermost call in progress has left while its host function runs: a
    // nested call may spend no more, and leaves here what remains of it, so that the
    // outermost call and everything it calls are bounded by one budget.
    uint64_t nested_left_ = 0;
    std::unordered_map<uint32_t, std::shared_ptr<Sequence>> decoded_;
    std::shared_ptr<Sequence> last_entry_;  // the sequence of the last call's entry
    std::unordered_map<uint32_t, Translation> native_;
    // The translation of the last entry called (nodes of native_ stay put until erased).
    uint32_t last_native_entry_ = 0;
    const Translation* last_native_ = nullptr;
    HostStateHook host_state_;
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline_ = Clock::time_point::max();
    uint32_t time_budget_ms_ = 0;
    bool out_of_time_ = false;
    bool out_of_time();
    std::string time_message() const;
};

// The process-wide machine.
Machine& machine();

}  // namespace ia32
