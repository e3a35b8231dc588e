// Device textures from images, on the recording device (contents are kept in memory).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "operators/texture/cube_faces.h"
#include "operators/texture/texture_image.h"
#include "operators/texture/texture_upload.h"
#include "platform/gfx/recording_device.h"
#include "platform/gfx/resource_list.h"

namespace {

// The resource list is emptied on both sides of each test, so slot counts only see this test. The
// 128 x 64 image size sets the uploaded texture size.
struct UploadTest : ::testing::Test {
    void SetUp() override {
        gfx::device_resources().reset();
        set_image_size(128, 64);
    }
    void TearDown() override {
        // The normaliser cube persists between calls, so it must be released before the next test.
        release_cube_normalizer();
        gfx::device_resources().reset();
    }
    gfx::RecordingDevice device;
};

TEST_F(UploadTest, UploadCopiesBytesIntoAManagedMipmappedTexture) {
    std::vector<uint32_t> image(128 * 64);
    // Scrambled pixel values, so any reordering of bytes or rows shows up in the byte comparison.
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint32_t(i * 2654435761u);
    gfx::Texture* slot = nullptr;
    upload_texture(device, image.data(), &slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->width(), 128u);
    EXPECT_EQ(slot->height(), 64u);
    EXPECT_EQ(slot->pool(), gfx::D3DPOOL_MANAGED);
    EXPECT_EQ(slot->usage(), uint32_t(gfx::D3DUSAGE_AUTOGENMIPMAP));
    EXPECT_GT(slot->level_total(), 1u);
    const std::vector<uint8_t> level = slot->read_level(0, 0);
    ASSERT_EQ(level.size(), image.size() * 4);
    EXPECT_EQ(std::memcmp(level.data(), image.data(), level.size()), 0);
    EXPECT_TRUE(gfx::device_resources().slots.empty());  // managed: survives a reset

    gfx::Texture* first = slot;
    // The extra reference keeps the old texture alive. Its count falling from 2 to 1 shows that
    // the second upload released it.
    first->add_ref();
    upload_texture(device, image.data(), &slot);  // the old texture is released first
    EXPECT_EQ(first->ref_count(), 1u);
    first->release();
    slot->release();
}

TEST_F(UploadTest, NormalizerCubeIsCreatedOnceWithTheFaceTexels) {
    gfx::CubeTexture* cube = ensure_cube_normalizer(device);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(ensure_cube_normalizer(device), cube);
    EXPECT_EQ(cube->width(), 64u);
    for (int face = 0; face < 6; ++face) {
        std::vector<uint32_t> expected(64 * 64);
        // The expected texels come from the same face routine, with a row pitch of 64 * 4 bytes.
        cube_face_pixels(face, 64, nullptr, 0, 0, kCubeNormalizer, reinterpret_cast<uint8_t*>(expected.data()), 64 * 4);
        const std::vector<uint8_t> level = cube->read_level(uint32_t(face), 0);
        ASSERT_EQ(level.size(), expected.size() * 4);
        EXPECT_EQ(std::memcmp(level.data(), expected.data(), level.size()), 0) << "face " << face;
    }
}

TEST_F(UploadTest, EnvironmentCubeWithoutImageLeavesNullSlot) {
    gfx::CubeTexture* slot = nullptr;
    // An environment cube needs a source image; when it gets null, the slot stays empty.
    create_cube_texture(device, 128, nullptr, 64, 64, &slot, kCubeEnvironment);
    EXPECT_EQ(slot, nullptr);
}

}  // namespace
