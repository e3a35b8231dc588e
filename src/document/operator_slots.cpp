#include "document/operator_slots.h"

#include <mutex>
#include <new>
#include <sys/mman.h>

#include "document/operator.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define CORVANE_OPERATOR_SLOTS_REUSE 0
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define CORVANE_OPERATOR_SLOTS_REUSE 1
#endif

namespace {

constexpr std::size_t kLine = 64;
constexpr std::size_t kLines = (sizeof(Operator) + kLine - 1) / kLine;
constexpr std::size_t kSlot = (kLines | 1) * kLine;
constexpr std::size_t kSlab = std::size_t{2} << 20;
constexpr std::size_t kSlotsPerSlab = kSlab / kSlot;
static_assert(alignof(Operator) <= kLine);

class OperatorSlots {
public:
    void* take(std::size_t size) {
        if (size > kSlot) throw std::bad_alloc();
        std::lock_guard<std::mutex> lock(mutex_);
        void* slot = free_;
        if (slot) {
            ASAN_UNPOISON_MEMORY_REGION(slot, kSlot);
            free_ = *static_cast<void**>(slot);
        } else {
            if (next_ == end_) {
                // Slabs are kept for the life of the program: freed slots go to the list.
                next_ = static_cast<std::byte*>(::operator new(kSlab, std::align_val_t{kSlab}));
                madvise(next_, kSlab, MADV_HUGEPAGE);
                end_ = next_ + kSlot * kSlotsPerSlab;
            }
            slot = next_;
            next_ += kSlot;
        }
        return slot;
    }

    void give(void* slot) noexcept {
        if (!slot) return;
        std::lock_guard<std::mutex> lock(mutex_);
        if (CORVANE_OPERATOR_SLOTS_REUSE) {
            *static_cast<void**>(slot) = free_;
            free_ = slot;
        }
        ASAN_POISON_MEMORY_REGION(slot, kSlot);
    }

private:
    std::mutex mutex_;
    void* free_ = nullptr;
    std::byte* next_ = nullptr;
    std::byte* end_ = nullptr;
};

// Never destroyed: operators held by other statics may be deleted at exit after it.
OperatorSlots& slots() {
    static OperatorSlots* s = new OperatorSlots;
    return *s;
}

}  // namespace

void* take_operator_slot(std::size_t size) { return slots().take(size); }

void give_operator_slot(void* slot) noexcept { slots().give(slot); }
