/*
 * Owns the 64-byte-aligned pixel buffers and the process-wide texture state: the current size with
 * its derived masks, the two lazily allocated scratch images and the image registers.
 */
#include "operators/texture/texture_image.h"

#include <cstdlib>
#include <cstring>
#include <new>

void AlignedPixelFree::operator()(uint32_t* p) const noexcept { std::free(p); }

void TextureImage::allocate(int width, int height) {
    const size_t bytes = size_t(width) * size_t(height) * 4;
    // Reallocates only when the byte size changes, so 512x256 followed by 256x512 keeps the same
    // buffer and its old contents.
    if (!pixels_ || size_t(width_) * size_t(height_) * 4 != bytes) {
        pixels_.reset();
        // Round up to the alignment, as aligned_alloc requires a multiple of it.
        void* p = std::aligned_alloc(64, (bytes + 63) & ~size_t(63));
#if __cpp_exceptions
        if (!p) throw std::bad_alloc();
#else
        if (!p) std::abort();  // built without exceptions (the small player)
#endif
        // Only a fresh buffer is zeroed; a reused one is left as it is.
        std::memset(p, 0, bytes);  // a fresh buffer starts black, never with stale memory
        pixels_.reset(static_cast<uint32_t*>(p));
    }
    // The dimensions are updated even when the buffer is reused.
    width_ = width;
    height_ = height;
}

void TextureImage::release() {
    pixels_.reset();
    width_ = height_ = 0;
}

bool is_valid_image_side(int side) {
    // side & (side - 1) is zero only for powers of two.
    return side >= kMinImageSide && side <= kMaxImageSide && (side & (side - 1)) == 0;
}

void TextureState::reset() {
    size = ImageSize{};
    scratch_a.release();
    scratch_b.release();
    current = nullptr;
    output = nullptr;
}

TextureState& texture_state() {
    static TextureState state;
    return state;
}

const ImageSize& image_size() { return texture_state().size; }

void set_image_size(int width, int height) {
    ImageSize& s = texture_state().size;
    s.width = width;
    s.height = height;
    s.x_mask = width - 1;
    s.y_mask = height - 1;
    // For width 256, max_x is 255 * 256, the last column in 24.8 fixed point.
    s.max_x = (width - 1) * 256;
    s.max_y = (height - 1) * 256;
    int shift = 0;
    // For width 256 this counts eight halvings, so row_shift is 8.
    for (int w = width; w > 1; w >>= 1) ++shift;
    s.row_shift = shift;
}

static uint32_t* scratch(TextureImage& image) {
    // Allocates 1024x1024 pixels (4 MiB) on the first request, so later size changes never
    // reallocate scratch images.
    if (!image.pixels()) image.allocate(kMaxImageSide, kMaxImageSide);
    return image.pixels();
}

uint32_t* scratch_a() { return scratch(texture_state().scratch_a); }
uint32_t* scratch_b() { return scratch(texture_state().scratch_b); }
