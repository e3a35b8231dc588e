/*
 * Reserves the whole guest address space as one inaccessible host mapping. commit then opens
 * page-aligned areas of it read/write for the host and records each page's guest rights in perm_,
 * one byte per page. If the reservation fails, base_ stays null and commit always returns false.
 */
#include "platform/ia32/guest_memory.h"

#include "platform/ia32/layout.h"

#include <sys/mman.h>

namespace ia32 {

GuestMemory::GuestMemory() : perm_(kAddressSpace / kPageSize, 0) {
    void* p = mmap(nullptr, kAddressSpace, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) base_ = static_cast<uint8_t*>(p);
}

GuestMemory::~GuestMemory() {
    if (base_) munmap(base_, kAddressSpace);
}

bool GuestMemory::commit(uint32_t addr, uint32_t size, uint8_t perms) {
    if (!base_ || addr % kPageSize || size % kPageSize) return false;
    if (mprotect(base_ + addr, size, PROT_READ | PROT_WRITE) != 0) return false;
    // The end is computed in 64 bits, so an area ending at the top of the space does not wrap to
    // 0.
    for (uint32_t page = addr / kPageSize; page < (uint64_t(addr) + size) / kPageSize; ++page)
        perm_[page] = perms;
    return true;
}

bool GuestMemory::holds(const void* p) const {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return base_ && b >= base_ && uint64_t(b - base_) < kAddressSpace;
}

}  // namespace ia32
