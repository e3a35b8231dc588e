/*
 * Makes texture images from parameters alone or by painting over a copy of the input image. Flat
 * fills one colour. Clouds sums noise octaves from coarse to fine into a mid-grey image, using
 * scratch B for each octave, and then maps the sum between two colours. Gradient blends four
 * corner colours bilinearly, optionally eased by the cosine ramp. Rect and Pixels copy the input
 * and overwrite a rectangle or hashed positions. Every function reads the process-wide image size
 * and addresses rows through row_shift, which relies on power-of-two widths.
 */
#include "operators/texture/texture_generators.h"

#include "operators/texture/pixel_helpers.h"
#include "operators/texture/sampler.h"
#include "operators/texture/texture_image.h"
#include "operators/texture/texture_noise.h"

void flat_compute(uint32_t* out, const FlatParams& p) { px_fill(out, read_colour(p.color)); }

CloudsOctaves clouds_octaves(int min_side, int level, int lev_count) {
    int levels = 0;  // halvings of the smaller side until it is at most 2
    // For a smaller side of 256 the loop runs seven times (256 down to 4), so levels is 7.
    for (int m = min_side; m > 2; m >>= 1) ++levels;
    // Worked example: levels 7, level 2 and lev_count 3 give top 5 and bottom 2, so octaves run
    // from 8 cells (256 >> 5) to 64 cells (256 >> 2).
    int top = levels - level;
    int bottom = top - lev_count;
    if (bottom < 0 || top < 0) bottom = 0;
    // A negative top is masked here to a large shift, and the loop below then lowers it until the
    // side shifted by it is at least 2. For a side of 256 that is 7.
    top &= 31;
    bottom &= 31;
    while (bottom > 0 && (min_side >> bottom) < 2) --bottom;
    while (top > 0 && (min_side >> top) < 2) --top;
    // Keeps at least one octave when the loops leave top below bottom.
    if (top < bottom) top = bottom;
    return {top, bottom};
}

namespace {

// Noise bytes of one octave are squeezed into lo..hi around 128 for amplitudes below 1.
void octave_range(double amp, uint32_t& lo, uint32_t& hi) {
    uint32_t l = 0, h = 255;
    if (amp < 1.0) {
        // Worked example: amp 0.5 gives v 127, so lo is 64 and hi is 191; the range stays centred
        // on 128.
        const int v = int(amp * 255.0);
        l = uint32_t(128 - ((v + 1) >> 1));
        h = uint32_t((v >> 1) + 128);
    }
    // Multiplying by 0x01010101 copies the byte into all four channels, so lo and hi are grey
    // pixels.
    lo = l * 0x01010101u;
    hi = h * 0x01010101u;
}

}  // namespace

void clouds_compute(uint32_t* out, const CloudsParams& p) {
    const ImageSize& size = image_size();
    const int m = size.width < size.height ? size.width : size.height;
    const CloudsOctaves oct = clouds_octaves(m, p.level, p.lev_count);
    const double persistence = p.persistence / 256.0;
    double sum = 0.0, term = 1.0;
    // The sum of persistence powers over the octave count normalises the amplitude. With
    // persistence 128 (0.5) and three octaves, sum is 1.75.
    for (int k = 0; k <= oct.top - oct.bottom; ++k, term *= persistence) sum += term;
    double amp = (p.amplitude * 0.25) / sum;

    // Mid-grey in every channel is the centre that the octave ranges are built around.
    px_fill(out, 0x80808080u);
    uint32_t* noise = scratch_b();
    for (int k = oct.top; k >= oct.bottom; --k) {
        // Octave k has side >> k cells, so larger k is coarser. The k < 32 term gives each octave
        // of a seed its own noise.
        noise_image(noise, size.width >> k, size.height >> k, uint32_t(p.seed) * 32 + uint32_t(k));
        uint32_t lo, hi;
        octave_range(amp, lo, hi);
        px_lerp(noise, noise, lo, hi);
        px_add_signed(noise, out);
        amp *= persistence;
    }
    px_lerp(out, out, read_colour(p.color1), read_colour(p.color2));
}

void gradient_compute(uint32_t* out, const GradientParams& p) {
    const ImageSize& size = image_size();
    const uint8_t* ramp = texture_tables().cosine_ramp;
    const bool cosine = p.mode & 1;
    const uint32_t a = read_colour(p.a), b = read_colour(p.b), c = read_colour(p.c), d = read_colour(p.d);
    for (int i = 0; i < size.height; ++i) {
        // i < height keeps fy in 0..255, a valid index for the ramp and a blend weight.
        uint32_t fy = uint32_t(i * 256 / size.height);
        if (cosine) fy = ramp[fy];
        uint32_t* row = out + (size_t(i) << size.row_shift);
        for (int j = 0; j < size.width; ++j) {
            uint32_t fx = uint32_t(j * 256 / size.width);
            if (cosine) fx = ramp[fx];
            // Blends horizontally along the top pair (a, b) and the bottom pair (c, d), then
            // vertically between the two results.
            const uint32_t top = blend_pixels(a, b, fx);
            const uint32_t bottom = blend_pixels(c, d, fx);
            row[j] = blend_pixels(top, bottom, fy);
        }
    }
}

void rect_compute(const uint32_t* in, uint32_t* out, const RectParams& p) {
    const ImageSize& size = image_size();
    px_copy(in, out);
    // The end is inclusive. With height 512, start 64 and end 127 give rows 128..255; start 0 and
    // end 255 cover the whole image. A start past the end paints nothing.
    const int y0 = p.start[1] * size.height >> 8, y1 = size.height * (p.end[1] + 1) >> 8;
    const int x0 = p.start[0] * size.width >> 8, x1 = size.width * (p.end[0] + 1) >> 8;
    const uint32_t colour = read_colour(p.color);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) out[(size_t(y) << size.row_shift) | size_t(x)] = colour;
}

void pixels_compute(const uint32_t* in, uint32_t* out, const PixelsParams& p) {
    const ImageSize& size = image_size();
    px_copy(in, out);
    // Sides are powers of two, so masking a hash by pixel_count - 1 gives any pixel index.
    const uint32_t mask = uint32_t(size.pixel_count() - 1);
    const int count_log = p.count & 31;
    // The count is a log2 capped at 20, which allows at most 1,048,576 dots.
    const uint32_t dots = 1u << (count_log > 20 ? 20 : count_log);
    const uint32_t c1 = read_colour(p.color1), c2 = read_colour(p.color2);
    uint32_t s = p.seed;
    for (uint32_t n = 0; n < dots; ++n) {
        // Each dot uses two hashes. The low byte of h weights the colour, and s picks the position
        // and seeds the next dot. Later dots overwrite earlier ones.
        const uint32_t h = texture_hash(s);
        s = texture_hash(h);
        out[s & mask] = lerp_colour(h & 255, c1, c2);
    }
}
