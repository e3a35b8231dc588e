// Texture images as files: 32-bit TGA in the preview's layout and RGBA PNG.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Both writers replace a file whole or not at all: on failure an existing file is left as
// it was and `error` says why.

// Uncompressed 32-bit TGA, top-left origin, pixels byte for byte (blue, green, red, alpha).
bool write_texture_tga(const std::string& path, const uint32_t* pixels, int width, int height,
                       std::string& error);

// How hard a PNG writer works at a small file: rendered frames, written many a second,
// take the fast way; the pixels are the same either way.
enum class PngLevel { smallest, fast };

// 8-bit RGBA PNG holding the same pixels.
bool write_texture_png(const std::string& path, const uint32_t* pixels, int width, int height,
                       std::string& error, PngLevel level = PngLevel::smallest);

// Reads a PNG written by write_texture_png (any 8-bit PNG is expanded to RGBA).
bool read_texture_png(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height);
