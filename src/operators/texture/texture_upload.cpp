/*
 * Turns texture images into device textures. A 2D upload copies the image rows into a locked
 * auto-mipmapped texture. A cube texture fills each of its six faces through cube_face_pixels. The
 * normaliser cube lives in a function-local slot shared by all callers: it is created on first use
 * and released on request.
 */
#include "operators/texture/texture_upload.h"

#include <cstring>

#include "operators/texture/cube_faces.h"
#include "operators/texture/texture_image.h"
#include "platform/gfx/resource_list.h"

void upload_texture(gfx::Device& device, const uint32_t* image, gfx::Texture** slot) {
    // The old texture is released first, so a failed creation leaves the slot null rather than
    // stale.
    gfx::device_resource_release(slot);
    const ImageSize& size = image_size();
    if (gfx::failed(gfx::create_texture(device, uint32_t(size.width), uint32_t(size.height), 0,
                                        gfx::D3DUSAGE_AUTOGENMIPMAP, gfx::D3DFMT_A8R8G8B8,
                                        gfx::D3DPOOL_MANAGED, slot)) ||
        !*slot) {
        *slot = nullptr;
        return;
    }
    gfx::LockedRect locked;
    // Discard locking means the old contents need not be kept, since every row is rewritten.
    if (gfx::failed((*slot)->lock_rect(0, &locked, nullptr, gfx::D3DLOCK_DISCARD))) {
        gfx::device_resource_release(slot);
        return;
    }
    // The copy goes row by row because the device pitch may exceed width * 4, and source rows are
    // addressed through row_shift.
    const size_t row_bytes = size_t(size.width) * 4;
    for (int y = 0; y < size.height; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch),
                    image + (size_t(y) << size.row_shift), row_bytes);
    (*slot)->unlock_rect(0);
    (*slot)->generate_mip_sub_levels();
}

void create_cube_texture(gfx::Device& device, int edge, const uint32_t* image, int width,
                         int height, gfx::CubeTexture** slot, int mode) {
    gfx::device_resource_release(slot);
    // Environment mode needs an image, while the normaliser is computed from directions alone.
    if (edge <= 0 || (mode == kCubeEnvironment && !image)) return;
    if (gfx::failed(gfx::create_cube_texture(device, uint32_t(edge), 1, gfx::D3DUSAGE_AUTOGENMIPMAP,
                                             gfx::D3DFMT_A8R8G8B8, gfx::D3DPOOL_MANAGED, slot)) ||
        !*slot) {
        *slot = nullptr;
        return;
    }
    for (int face = 0; face < 6; ++face) {
        const auto f = gfx::CubeFace(face);
        gfx::LockedRect locked;
        // A face that fails to lock ends the fill there.
        if (gfx::failed((*slot)->lock_rect(f, 0, &locked, nullptr, gfx::D3DLOCK_DISCARD))) return;
        cube_face_pixels(face, edge, image, width, height, mode, static_cast<uint8_t*>(locked.bits),
                         size_t(locked.pitch));
        (*slot)->unlock_rect(f, 0);
    }
    (*slot)->generate_mip_sub_levels();
}

gfx::CubeTexture** cube_normalizer_slot() {
    // One slot shared by every caller, starting null.
    static gfx::CubeTexture* slot = nullptr;
    return &slot;
}

gfx::CubeTexture* ensure_cube_normalizer(gfx::Device& device) {
    gfx::CubeTexture** slot = cube_normalizer_slot();
    // Creates the cube only while the slot is null, so later calls reuse it. A failed creation
    // leaves the slot null, and the next call tries again.
    if (!*slot) create_cube_texture(device, 64, nullptr, 0, 0, slot, kCubeNormalizer);
    return *slot;
}

// Releases the normaliser and leaves the slot null, so a later ensure_cube_normalizer builds it
// anew.
void release_cube_normalizer() { gfx::device_resource_release(cube_normalizer_slot()); }
