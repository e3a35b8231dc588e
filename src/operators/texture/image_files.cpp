#include "operators/texture/image_files.h"

#include <png.h>

#include <cstdio>
#include <memory>

#include "platform/file/atomic_file.h"

namespace {

void put16(uint8_t* p, int v) {
    p[0] = uint8_t(v & 255);
    p[1] = uint8_t((v >> 8) & 255);
}

// Image bytes are blue, green, red, alpha; PNG wants red, green, blue, alpha.
uint32_t swap_red_blue(uint32_t p) {
    return (p & 0xFF00FF00u) | ((p >> 16) & 255) | ((p & 255) << 16);
}

}  // namespace

bool write_texture_tga(const std::string& path, const uint32_t* pixels, int width, int height,
                       std::string* error) {
    uint8_t header[18] = {};
    header[2] = 2;  // uncompressed true colour
    put16(header + 12, width);
    put16(header + 14, height);
    header[16] = 32;
    header[17] = 0x28;  // top-left origin, 8 alpha bits
    const size_t bytes = size_t(width) * size_t(height) * 4;
    return atomic_file::write(path, [&](std::FILE* f) {
        return std::fwrite(header, 1, sizeof header, f) == sizeof header && std::fwrite(pixels, 1, bytes, f) == bytes;
    }, error);
}

bool write_texture_png(const std::string& path, const uint32_t* pixels, int width, int height,
                       std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint32_t> rgba(size_t(width) * size_t(height));
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = swap_red_blue(pixels[i]);
    const bool ok = atomic_file::write(path, [&](std::FILE* f) {
        return png_image_write_to_stdio(&image, f, 0, rgba.data(), 0, nullptr) != 0;
    }, error);
    png_image_free(&image);
    return ok;
}

bool read_texture_png(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    if (image.width > 1u << 14 || image.height > 1u << 14) {
        png_image_free(&image);
        return false;
    }
    std::vector<uint32_t> rgba(size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    width = int(image.width);
    height = int(image.height);
    pixels.resize(rgba.size());
    for (size_t i = 0; i < rgba.size(); ++i) pixels[i] = swap_red_blue(rgba[i]);
    return true;
}
