// Texture images: the shared pixel buffer type, the process-wide image size, the scratch
// images and the two image registers that texture operators work through.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// Largest side of a texture image; sides are powers of two from 64 up to this.
constexpr int kMaxImageSide = 1024;
constexpr int kMinImageSide = 64;

// Frees buffers made by TextureImage::allocate.
struct AlignedPixelFree {
    void operator()(uint32_t* p) const noexcept;
};

// An owned width x height array of 32-bit pixels, row-major without padding. Byte 0 of a
// pixel is blue, byte 1 green, byte 2 red, byte 3 alpha (a 32-bit ARGB word on little
// endian). Buffers are 64-byte aligned so the packed helpers may use aligned vectors.
class TextureImage {
public:
    TextureImage() = default;
    TextureImage(int width, int height) { allocate(width, height); }

    // (Re)allocates for a new size; the contents are undefined afterwards.
    void allocate(int width, int height);
    void release();

    uint32_t* pixels() const { return pixels_.get(); }
    int width() const { return width_; }
    int height() const { return height_; }
    size_t pixel_count() const { return size_t(width_) * size_t(height_); }

private:
    std::unique_ptr<uint32_t[], AlignedPixelFree> pixels_;
    int width_ = 0;
    int height_ = 0;
};

// The current image size and the values derived from it when it is set.
struct ImageSize {
    int width = 256;
    int height = 256;
    int x_mask = 255;
    int y_mask = 255;
    int max_x = 255 * 256;  // largest 24.8 fixed-point x coordinate
    int max_y = 255 * 256;
    int row_shift = 8;      // log2(width)

    size_t pixel_count() const { return size_t(width) * size_t(height); }
};

// True for the sides an image may have: powers of two from 64 to 1024.
bool is_valid_image_side(int side);

// Process-wide texture working state: size, scratch images and registers.
struct TextureState {
    ImageSize size;
    TextureImage scratch_a;       // allocated at the largest size on first use
    TextureImage scratch_b;
    uint32_t* current = nullptr;  // result of the most recently evaluated texture operator
    uint32_t* output = nullptr;   // buffer the operator being computed fills

    void reset();
};

TextureState& texture_state();

const ImageSize& image_size();

// Stores the size and recomputes the derived values. Sides are not checked here; callers
// pass legal sides (the row shift is the number of halvings while the width exceeds 1).
void set_image_size(int width, int height);

// Scratch images, each large enough for any legal size.
uint32_t* scratch_a();
uint32_t* scratch_b();
