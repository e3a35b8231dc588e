/*
 * Keeps one process-wide cache of image buffers, keyed by an owner pointer and the image size
 * current at the call. acquire reuses the owner's entry, appends while fewer than 64 exist, and
 * otherwise replaces the next unpinned entry, searching round-robin from cursor. Pin and unpin
 * find their entry by buffer pointer. Entries of another size are invisible to every lookup but
 * stay until they are replaced or reset.
 */
#include "operators/texture/image_cache.h"

void ImageCache::reset() {
    entries.clear();
    // shrink_to_fit hands the vector's own storage back as well, not just the entries.
    entries.shrink_to_fit();
    cursor = 0;
}

ImageCache& image_cache() {
    static ImageCache cache;
    return cache;
}

namespace {

bool has_current_size(const ImageCacheEntry& e) {
    const ImageSize& s = image_size();
    return e.width == s.width && e.height == s.height;
}

ImageCacheEntry* entry_of_buffer(const uint32_t* buffer) {
    if (!buffer) return nullptr;
    for (ImageCacheEntry& e : image_cache().entries)
        if (e.image.pixels() == buffer && has_current_size(e)) return &e;
    return nullptr;
}

ImageCacheEntry* entry_of_owner(const void* owner) {
    for (ImageCacheEntry& e : image_cache().entries)
        if (e.owner == owner && has_current_size(e)) return &e;
    return nullptr;
}

// The first unpinned entry from the cursor on, wrapping; null when all are pinned.
ImageCacheEntry* entry_to_replace() {
    ImageCache& cache = image_cache();
    const size_t n = cache.entries.size();
    for (size_t step = 0; step < n; ++step) {
        // With 64 entries, cursor 62 and entries 62 and 63 pinned, entry 0 is chosen and cursor
        // becomes 1.
        const size_t i = (cache.cursor + step) % n;
        if (cache.entries[i].pin == 0) {
            cache.cursor = (i + 1) % n;
            return &cache.entries[i];
        }
    }
    return nullptr;
}

}  // namespace

uint32_t* image_cache_find(const void* owner) {
    ImageCacheEntry* e = entry_of_owner(owner);
    return e ? e->image.pixels() : nullptr;
}

uint32_t* image_cache_acquire(const void* owner) {
    ImageCache& cache = image_cache();
    ImageCacheEntry* e = entry_of_owner(owner);
    if (!e && cache.entries.size() >= kImageCacheEntries) e = entry_to_replace();
    if (!e) {
        // Room left, or every entry is pinned: append rather than overwrite a pinned image.
        cache.entries.reserve(kImageCacheEntries);
        e = &cache.entries.emplace_back();
    }
    const ImageSize& s = image_size();
    e->owner = owner;
    // An entry reused for the same owner loses its pin here too.
    e->pin = 0;
    e->width = s.width;
    e->height = s.height;
    e->image.allocate(s.width, s.height);  // keeps the buffer when the pixel count matches
    return e->image.pixels();
}

void image_cache_pin(const uint32_t* buffer) {
    if (ImageCacheEntry* e = entry_of_buffer(buffer)) e->pin |= kImagePinned;
}

void image_cache_unpin(const uint32_t* buffer) {
    if (ImageCacheEntry* e = entry_of_buffer(buffer)) e->pin &= ~kImagePinned;
}

void image_cache_clear() { image_cache().reset(); }

size_t image_cache_count() { return image_cache().entries.size(); }
