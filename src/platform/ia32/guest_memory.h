// The guest address space: one reserved 4 GiB host region, committed area by area, with
// a guest permission per page that every guest access is checked against.
#pragma once
#include <cstdint>
#include <vector>

namespace ia32 {

enum GuestPerm : uint8_t { kRead = 1, kWrite = 2, kExec = 4, kObjects = 8 };
// kObjects marks pages whose accesses must also stay inside one registered object.

class GuestMemory {
public:
    GuestMemory();
    ~GuestMemory();
    GuestMemory(const GuestMemory&) = delete;
    GuestMemory& operator=(const GuestMemory&) = delete;

    bool ok() const { return base_ != nullptr; }
    // Commits [addr, addr + size) for the host (read/write) with the given guest rights.
    bool commit(uint32_t addr, uint32_t size, uint8_t perms);

    uint8_t* host(uint32_t addr) const { return base_ + addr; }
    bool holds(const void* p) const;
    uint32_t guest(const void* p) const { return uint32_t(static_cast<const uint8_t*>(p) - base_); }

    // The rights every byte of [addr, addr + size) has (0 past the end of the space), plus
    // kObjects when any byte lies in an object area.
    uint8_t rights(uint32_t addr, uint32_t size) const {
        const uint64_t last = uint64_t(addr) + size - 1;
        if (last >> 32) return 0;
        const uint8_t a = perm_[addr >> 12], b = perm_[last >> 12];
        return uint8_t((a & b & ~kObjects) | ((a | b) & kObjects));
    }
    // True when every byte of [addr, addr + size) has all the rights in need.
    bool allows(uint32_t addr, uint32_t size, uint8_t need) const { return (rights(addr, size) & need) == need; }
    // The rights of every page, indexed by guest address >> 12.
    const uint8_t* page_rights() const { return perm_.data(); }

private:
    uint8_t* base_ = nullptr;
    std::vector<uint8_t> perm_;
};

}  // namespace ia32
