// Translation of decoded guest code to x86-64 code that runs on the host. x87 instructions
// run as themselves; guest registers live in host registers; every memory access is checked
// inline against the same rules as the interpreter's (stack, page rights, the object reached
// last) or by a call to the interpreter's own check; each basic block charges its
// instructions to the budget on entry. Whatever translated code cannot settle exactly as the
// interpreter would (a fault, the budget running short, a jump out of the block, a call into
// guest code) hands the call over to the interpreter at that instruction.
#pragma once
#include "platform/ia32/decoder.h"
#include "platform/ia32/native_context.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ia32 {

// Executable code of one entry: mapped writable while written, then read-and-execute only.
class NativeBlock {
public:
    NativeBlock() = default;
    NativeBlock(const NativeBlock&) = delete;
    NativeBlock& operator=(const NativeBlock&) = delete;
    ~NativeBlock();

    const void* code() const { return code_; }
    size_t size() const { return size_; }

private:
    friend class Translator;
    uint8_t* code_ = nullptr;
    size_t mapped_ = 0, size_ = 0;
    std::deque<NativeSite> sites_;  // referred to by address from the code
};

// True when an access of size bytes at a fixed guest address reaches memory directly in
// every call (committed with the rights needed, outside argument areas, or inside a bound
// object): such accesses need no check at run time.
using FixedAccess = std::function<bool(uint32_t addr, uint32_t size, uint8_t need)>;

// Translates the sequence (its code bytes at `bytes`). Null when the sequence uses the x87
// stack in a way the translation cannot match exactly (a register read while it may be
// empty, a push that may overflow, depths that differ where paths meet): the interpreter
// runs it instead. With `listing`, its lines get the host code written, each instruction with
// its bytes and assembly under the guest instruction it translates.
std::unique_ptr<NativeBlock> translate(const Sequence& seq, const uint8_t* bytes, const FixedAccess& fixed,
                                       std::vector<std::string>* listing = nullptr);

}  // namespace ia32
