#include "document/operator_slots.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <vector>

#include "document/operator.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr std::size_t kLine = 64;
constexpr std::size_t kSlot = ((sizeof(Operator) + kLine - 1) / kLine | 1) * kLine;
// A huge page where the system gives one: 10,240 operators then need four TLB entries.
constexpr std::size_t kSlab = std::size_t{2} << 20;
static_assert(alignof(Operator) <= kLine && kSlot <= kSlab);

#if defined(__SANITIZE_ADDRESS__)
// A given-back slot is never reused and stays poisoned, so that a use of a deleted operator
// is caught; the end of a slot past the operator is poisoned too.
constexpr bool kReuse = false;
void poison(void* p, std::size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
void unpoison(void* p, std::size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
constexpr bool kReuse = true;
void poison(void*, std::size_t) {}
void unpoison(void*, std::size_t) {}
#endif

class OperatorSlots {
public:
    void* take(std::size_t size) {
#if __cpp_exceptions
        if (size > kSlot) throw std::bad_alloc();
#else
        if (size > kSlot) std::abort();  // built without exceptions (the small player)
#endif
        std::lock_guard<std::mutex> lock(mutex_);
        std::byte* slot = free_;
        if (slot) {
            free_ = *reinterpret_cast<std::byte**>(slot);
        } else {
            if (end_ - next_ < static_cast<std::ptrdiff_t>(kSlot)) {
                // Slabs are kept for the life of the program, listed so that a leak checker
                // sees them held even when none of their slots is in use.
                slabs_.reserve(slabs_.size() + 1);
                next_ = static_cast<std::byte*>(::operator new(kSlab, std::align_val_t{kSlab}));
                slabs_.push_back(next_);
                end_ = next_ + kSlab;
                madvise(next_, kSlab, MADV_HUGEPAGE);  // advice only: it may be refused
                poison(next_, kSlab);
            }
            slot = next_;
            next_ += kSlot;
        }
        unpoison(slot, size);
        return slot;
    }

    void give(void* slot) noexcept {
        if (!slot) return;
        std::lock_guard<std::mutex> lock(mutex_);
        poison(slot, kSlot);
        if (kReuse) {
            *static_cast<std::byte**>(slot) = free_;
            free_ = static_cast<std::byte*>(slot);
        }
    }

private:
    std::mutex mutex_;
    std::vector<std::byte*> slabs_;
    std::byte* free_ = nullptr;
    std::byte* next_ = nullptr;
    std::byte* end_ = nullptr;
};

// Never destroyed: operators held by other statics may be deleted after it would be.
OperatorSlots& slots() {
    static OperatorSlots* s = new OperatorSlots;
    return *s;
}

}  // namespace

void* take_operator_slot(std::size_t size) { return slots().take(size); }

void give_operator_slot(void* slot) noexcept { slots().give(slot); }
