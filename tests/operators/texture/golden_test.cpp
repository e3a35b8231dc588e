// Each operator's result at 128 x 64 against a stored image. The images were made once by
// these computes after spot checks against the formulas (see operator_compute_test.cpp);
// set CORVANE_UPDATE_GOLDENS=1 to write them again after an intended change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "operators/texture/image_cache.h"
#include "operators/texture/image_files.h"
#include "operators/texture/pixel_helpers.h"
#include "operators/texture/texture_filters.h"
#include "operators/texture/texture_generators.h"
#include "operators/texture/texture_image.h"
#include "params_fixture.h"
#include "support/golden_actual.h"

namespace {

// Every golden image is compared at this size, so the stored PNGs must be 128 x 64.
constexpr int W = 128, H = 64;
using Image = std::vector<uint32_t>;

// Clouds from the defaults with only the seed and the two colours changed. The inputs a and b and
// Blend's mask are all built this way.
Image clouds(uint8_t seed, uint32_t c1, uint32_t c2) {
    Image img(W * H);
    CloudsParams p = clouds_defaults();
    p.seed = seed;
    set_colour(p.color1, c1);
    set_colour(p.color2, c2);
    clouds_compute(img.data(), p);
    return img;
}

struct GoldenCase {
    const char* name;
    // a and b are the two shared input images. Generators ignore them, while filters read a, and
    // combiners also read b.
    std::function<void(const Image& a, const Image& b, Image& out)> compute;
};

const GoldenCase kCases[] = {
    {"flat", [](const Image&, const Image&, Image& out) { flat_compute(out.data(), flat_params(0x80C04020u)); }},
    {"clouds", [](const Image&, const Image&, Image& out) {
         // Positional initialiser. Both colours are overwritten below by set_colour.
         CloudsParams p{{0, 0, 0, 0}, {0, 0, 0, 0}, 1, 5, 150, 20, 7};
         set_colour(p.color1, 0x00102040u);
         set_colour(p.color2, 0xFFF0C080u);
         clouds_compute(out.data(), p);
     }},
    {"gradient", [](const Image&, const Image&, Image& out) {
         gradient_compute(out.data(), gradient_params(0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80FFFFFFu, 1));
     }},
    {"rect", [](const Image& a, const Image&, Image& out) {
         rect_compute(a.data(), out.data(), rect_params(0xFF2040FFu, 30, 40, 200, 150));
     }},
    {"pixels", [](const Image& a, const Image&, Image& out) {
         pixels_compute(a.data(), out.data(), pixels_params(0xFF000000u, 0xFFFFFFFFu, 9, 4));
     }},
    {"add", [](const Image& a, const Image& b, Image& out) {
         // Add takes three inputs here, and the lambda hands b to every input beyond the first.
         const TexAddParams p = add_params(5, 0xFFC0A0FFu, 0xFFFFFFFFu, kIntoRange);
         add_compute(a.data(), out.data(), p, 3, [&](int) { return b.data(); });
     }},
    {"glow", [](const Image&, const Image&, Image& out) {
         GlowParams p{{0, 0, 0, 0}, {90, 150}, {100, 60}, 100, 170};
         set_colour(p.color, 0xFFFFC080u);
         glow_compute(out.data(), p);
     }},
    {"distort", [](const Image& a, const Image& b, Image& out) {
         // Distort reads b as its map.
         distort_compute(a.data(), out.data(), {0x01, 96}, [&](int) { return b.data(); });
     }},
    {"color", [](const Image& a, const Image&, Image& out) {
         color_compute(a.data(), out.data(), color_params(0x00FF4080u, 0xFF0080FFu, kMono));
     }},
    {"rotzoom", [](const Image& a, const Image&, Image& out) {
         rotzoom_compute(a.data(), out.data(), RotZoomParams{{100, 140}, {48, 80}, 23, 0x08});
     }},
    {"blur", [](const Image& a, const Image&, Image& out) { blur_compute(a.data(), out.data(), {4, 12, 20}); }},
    {"blend", [](const Image& a, const Image& b, Image& out) {
         // Blend uses b as its second input and a black-to-white clouds image, seed 9, for every
         // other input.
         const Image mask = clouds(9, 0, 0xFFFFFFFFu);
         blend_compute(a.data(), out.data(), [&](int i) { return i == 1 ? b.data() : mask.data(); });
     }},
};

TEST(Golden, EveryOperatorMatchesItsStoredImage) {
    // The computes read global image state and the cache, so both are reset and the size is set
    // before anything runs.
    texture_state().reset();
    image_cache().reset();
    set_image_size(W, H);
    const Image a = clouds(2, 0xFF000000u, 0xFFFFFFFFu);
    const Image b = clouds(5, 0x20406080u, 0xFFC08040u);
    // Any value of the variable, even an empty one, turns on update mode. That mode writes the
    // images and still compares them afterwards, so the PNG round trip is checked as well.
    const bool update = std::getenv("CORVANE_UPDATE_GOLDENS") != nullptr;
    for (const GoldenCase& c : kCases) {
        // out starts at 0, so a pixel a compute never writes is compared as 0.
        Image out(W * H, 0);
        c.compute(a, b, out);
        const std::string path = std::string(CORVANE_TEST_DATA) + "/operators/texture/golden/" + c.name + ".png";
        if (update) {
            std::string error;
            ASSERT_TRUE(write_texture_png(path, out.data(), W, H, error)) << error;
        }
        Image stored;
        int w = 0, h = 0;
        // w and h are checked before stored is indexed, so the loop below cannot read past a
        // smaller file.
        ASSERT_TRUE(read_texture_png(path, stored, w, h)) << path;
        ASSERT_EQ(w, W) << c.name;
        ASSERT_EQ(h, H) << c.name;
        size_t differing = 0;
        // Every differing pixel is counted, not only the first. The failure message names the
        // case, gives the count and appends what write_actual_picture returns.
        for (size_t i = 0; i < out.size(); ++i) differing += out[i] != stored[i];
        if (differing != 0)
            ADD_FAILURE() << c.name << ": " << differing << " pixels differ from " << path
                          << ui_test::write_actual_picture(path, out.data(), W, H);
    }
}

}  // namespace
