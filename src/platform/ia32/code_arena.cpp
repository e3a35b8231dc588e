/*
 * Hands out 16-byte-aligned blocks of the guest range [base, base + size) and takes them back.
 * free_ maps each free run's start to its length, and blocks_ maps each live block's start to the
 * size asked for. alloc takes the lowest-addressed run that is long enough, and free merges the
 * returned run with its touching neighbours, so no two free runs ever touch.
 */
#include "platform/ia32/code_arena.h"

namespace ia32 {

namespace {
constexpr uint32_t kAlign = 16;
// Rounds up to a multiple of kAlign: 17 gives 32, and 32 stays 32.
uint32_t rounded(uint32_t size) { return (size + kAlign - 1) & ~(kAlign - 1); }
}  // namespace

void CodeArena::reset() {
    free_.clear();
    blocks_.clear();
    free_[base_] = size_;
    used_ = 0;
}

uint32_t CodeArena::alloc(uint32_t size) {
    if (size == 0 || size > size_) return 0;
    const uint32_t need = rounded(size);
    for (auto it = free_.begin(); it != free_.end(); ++it) {
        if (it->second < need) continue;
        const uint32_t start = it->first, left = it->second - need;
        free_.erase(it);
        // The remainder stays free right after the block; an exact fit leaves no zero-length run
        // behind.
        if (left) free_[start + need] = left;
        blocks_[start] = size;
        used_ += need;
        return start;
    }
    return 0;
}

bool CodeArena::free(uint32_t addr) {
    auto it = blocks_.find(addr);
    if (it == blocks_.end()) return false;
    uint32_t start = addr, size = rounded(it->second);
    blocks_.erase(it);
    used_ -= size;
    auto next = free_.lower_bound(start);
    if (next != free_.end() && next->first == start + size) {
        size += next->second;
        next = free_.erase(next);
    }
    if (next != free_.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second == start) {
            start = prev->first;
            size += prev->second;
            free_.erase(prev);
        }
    }
    free_[start] = size;
    return true;
}

bool CodeArena::find(uint32_t addr, uint32_t& start, uint32_t& size) const {
    auto it = blocks_.upper_bound(addr);
    if (it == blocks_.begin()) return false;
    --it;
    // it->first <= addr here, so the difference cannot wrap. The test uses the requested size, so
    // padding after a block belongs to no block.
    if (addr - it->first >= it->second) return false;
    start = it->first;
    size = it->second;
    return true;
}

}  // namespace ia32
