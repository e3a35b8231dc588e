/*
 * Converts between in-memory blue, green, red, alpha pixels and TGA or PNG files. Each writer
 * passes atomic_file::write a callback that writes to the FILE* and reports success. PNG writing
 * swaps red and blue in a copy, leaving the caller's pixels untouched, and reading swaps them
 * back. write_png_rows holds libpng's error handling; reading uses libpng's simplified png_image
 * interface.
 */
#include "operators/texture/image_files.h"

#include <png.h>

#include <cstdio>
#include <memory>

#include "platform/file/atomic_file.h"

namespace {

// Stores v as a little-endian 16-bit header field, so values above 65535 lose their high bits.
void put16(uint8_t* p, int v) {
    p[0] = uint8_t(v & 255);
    p[1] = uint8_t((v >> 8) & 255);
}

// Image bytes are blue, green, red, alpha; PNG wants red, green, blue, alpha.
uint32_t swap_red_blue(uint32_t p) {
    // Keeps the green and alpha bytes and exchanges bytes 0 and 2: 0x11223344 becomes 0x11443322.
    return (p & 0xFF00FF00u) | ((p >> 16) & 255) | ((p & 255) << 16);
}

}  // namespace

bool write_texture_tga(const std::string& path, const uint32_t* pixels, int width, int height,
                       std::string& error) {
    uint8_t header[18] = {};
    header[2] = 2;  // uncompressed true colour
    put16(header + 12, width);
    put16(header + 14, height);
    header[16] = 32;
    header[17] = 0x28;  // top-left origin, 8 alpha bits
    const size_t bytes = size_t(width) * size_t(height) * 4;
    return atomic_file::write(path, [&](std::FILE* f) {
        // Both the header and every pixel byte must be written in full; a short write returns
        // false.
        return std::fwrite(header, 1, sizeof header, f) == sizeof header && std::fwrite(pixels, 1, bytes, f) == bytes;
    }, error);
}

namespace {

// libpng reports errors by jumping back to the setjmp below: only plain locals live in
// the function that sets it.
bool write_png_rows(std::FILE* f, const uint32_t* rgba, int width, int height, PngLevel level) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns nonzero when a later libpng error jumps back here, so this branch also
    // handles failures that occur during the writes below.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (level == PngLevel::fast) {
        // A quarter of the time of the default for about a fifth more bytes.
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(rgba + size_t(y) * size_t(width)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_texture_png(const std::string& path, const uint32_t* pixels, int width, int height,
                       std::string& error, PngLevel level) {
    std::vector<uint32_t> rgba(size_t(width) * size_t(height));
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = swap_red_blue(pixels[i]);
    return atomic_file::write(path, [&](std::FILE* f) {
        return write_png_rows(f, rgba.data(), width, height, level);
    }, error);
}

bool read_texture_png(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // This reads only the header; it fails on a missing file or one that is not a PNG.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format is set after the header is read, so finish_read converts any input layout to
    // 8-bit RGBA.
    image.format = PNG_FORMAT_RGBA;
    // Sides are limited to 16384, which bounds the buffer at 2^28 pixels (1 GiB).
    if (image.width > 1u << 14 || image.height > 1u << 14) {
        png_image_free(&image);
        return false;
    }
    std::vector<uint32_t> rgba(size_t(image.width) * image.height);
    // A row stride of 0 means tightly packed rows; no background colour is given.
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // The outputs are assigned only after a successful read.
    width = int(image.width);
    height = int(image.height);
    pixels.resize(rgba.size());
    for (size_t i = 0; i < rgba.size(); ++i) pixels[i] = swap_red_blue(rgba[i]);
    return true;
}
