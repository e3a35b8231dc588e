// First-fit allocator for code blocks inside the guest's code area.
#pragma once
#include <cstdint>
#include <map>

namespace ia32 {

class CodeArena {
public:
    CodeArena(uint32_t base, uint32_t size) : base_(base), size_(size) { reset(); }

    void reset();
    // Guest address of a new block of size bytes (16-byte aligned), or 0 when full.
    uint32_t alloc(uint32_t size);
    // Frees the block starting at addr; false when addr starts no block.
    bool free(uint32_t addr);
    // The block holding addr: its start and size, or false.
    bool find(uint32_t addr, uint32_t& start, uint32_t& size) const;
    uint32_t used() const { return used_; }

private:
    uint32_t base_, size_, used_ = 0;
    std::map<uint32_t, uint32_t> free_;    // start -> size
    std::map<uint32_t, uint32_t> blocks_;  // start -> requested size
};

}  // namespace ia32
