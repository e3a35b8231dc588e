// Device textures made from texture images: 2D uploads, cube textures and the process-wide
// normaliser cube. Slots are the owners' handle slots; failures leave them null.
#pragma once
#include <cstdint>

#include "platform/gfx/device.h"

// Replaces the slot's texture with a managed, full-chain, auto-mipmapped A8R8G8B8
// texture of the current image size holding the image's bytes unchanged.
void upload_texture(gfx::Device& device, const uint32_t* image, gfx::Texture** slot);

// Replaces the slot's cube texture with one of the given edge: mode 0 the direction
// normaliser, mode 1 the image (width x height) wrapped around the cube.
void create_cube_texture(gfx::Device& device, int edge, const uint32_t* image, int width,
                         int height, gfx::CubeTexture** slot, int mode);

// The normaliser cube (edge 64), created on first use; null when creation failed.
gfx::CubeTexture** cube_normalizer_slot();
gfx::CubeTexture* ensure_cube_normalizer(gfx::Device& device);
// Releases the normaliser (before its device goes away).
void release_cube_normalizer();
