// The image cache: one computed image per (operator block, width, height).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "operators/texture/texture_image.h"

constexpr size_t kImageCacheEntries = 64;
constexpr uint32_t kImagePinned = 2;  // bit of ImageCacheEntry::pin while a buffer is in use

struct ImageCacheEntry {
    const void* owner = nullptr;  // the operator's parameter block, used only as a key
    TextureImage image;           // pixel buffer of width x height pixels
    uint32_t pin = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct ImageCache {
    // Holds kImageCacheEntries entries; grows beyond that only while every entry is pinned,
    // so an image still in use is never overwritten.
    std::vector<ImageCacheEntry> entries;
    size_t cursor = 0;  // where the search for an entry to replace starts

    void reset();
};

ImageCache& image_cache();

// Buffer of the entry keyed (owner, current size), or null.
uint32_t* image_cache_find(const void* owner);

// A buffer for (owner, current size), reusing, appending or replacing an entry; its pin
// flag is cleared.
uint32_t* image_cache_acquire(const void* owner);

// Set or clear the pin bit of the entry holding this buffer at the current size.
void image_cache_pin(const uint32_t* buffer);
void image_cache_unpin(const uint32_t* buffer);

// Frees every buffer and empties the cache.
void image_cache_clear();

size_t image_cache_count();
