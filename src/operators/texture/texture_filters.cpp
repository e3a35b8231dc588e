/*
 * Computes for the texture filters, each writing one image of the current size into out. Combining
 * filters mix images through the packed pixel helpers, and resampling filters read the input
 * through the sampler at 24.8 fixed-point positions. Blur runs separable passes through the active
 * kernel set's weighted row sum, with its kernel and buffers in one static BlurWork. Computes that
 * evaluate further inputs pin earlier images across each evaluation, and multi-stage ones stage
 * intermediate images in scratch_a and scratch_b.
 */
#include "operators/texture/texture_filters.h"

#include <cmath>
#include <cstdlib>

#include "operators/texture/image_cache.h"
#include "operators/texture/pixel_helpers.h"
#include "operators/texture/pixel_kernels.h"
#include "operators/texture/sampler.h"
#include "operators/texture/texture_image.h"

namespace {

using CombineHelper = void (*)(const uint32_t*, uint32_t*);

// Add's "Mode" values 0..7.
constexpr CombineHelper kAddHelpers[8] = {
    px_add_wrap, px_add_clamp, px_sub_wrap, px_sub_clamp,
    px_multiply, px_add_signed, px_multiply2x, px_make_alpha,
};

inline uint32_t grey(int v) { return uint32_t(v) * 0x01010101u; }

}  // namespace

// out starts as input 0 mapped with colour 1. Each further input that evaluates is mapped with
// colour 2 into scratch_a and combined into out by the mode's helper. Failed inputs are skipped,
// and a mode of 8 or more leaves only the mapping of input 0.
void add_compute(const uint32_t* in, uint32_t* out, const TexAddParams& p, int input_count,
                 const TextureInputEvaluator& evaluate_input) {
    px_color_range(in, out, 0, read_colour(p.color1), p.color_mode);
    for (int i = 1; i < input_count; ++i) {
        const uint32_t* image = evaluate_input(i);
        if (!image) continue;
        uint32_t* mapped = scratch_a();
        px_color_range(image, mapped, 0, read_colour(p.color2), p.color_mode);
        if (p.mode < 8) kAddHelpers[p.mode](mapped, out);
    }
}

// Builds the 256-entry tone curve. The +1/512 keeps a strictly between 0 and 1 for any byte, so e
// and f stay finite. Alpha and gamma of 128 give a ≈ b ≈ 0.502, e ≈ 1.004, f ≈ 0.996 and k ≈ 1.01,
// so x ≈ g and the curve is near identity; g = 0 maps to 0 and g = 1 to 255.
void glow_curve(uint8_t alpha, uint8_t gamma, uint8_t curve[256]) {
    const float a = float(alpha) / 256.0f + 1.0f / 512.0f;
    const float b = float(gamma) / 256.0f + 1.0f / 512.0f;
    const float e = 0.5f / (1.0f - a);
    const float f = 0.5f / a;
    const float k = (2.0f * b) * (2.0f * b) * (2.0f * b);
    for (int i = 0; i < 256; ++i) {
        const float g = float(i) / 255.0f;
        const float x = g * (1.0f - e * (1.0f - g)) + g * f * (1.0f - g);
        if (x <= 0.0f) {
            curve[i] = 0;
            continue;
        }
        const float h = float(std::pow(double(x), double(k)));
        curve[i] = h >= 1.0f ? 255 : uint8_t(int(h * 255.0f));
    }
}

// Draws a radial grey ramp that is 255 at the centre, tone-maps it through the curve, then tints
// it from black toward the colour. The +1 on each radius keeps the divisor positive at radius 0.
// With rx = 129, a pixel 129 columns off centre has dx = 256 and clamps to grey 0.
void glow_compute(uint32_t* out, const GlowParams& p) {
    const ImageSize& size = image_size();
    const int cx = (size.width * p.center[0]) >> 8, cy = (size.height * p.center[1]) >> 8;
    const int rx = ((size.width * p.radius[0]) >> 8) + 1;
    const int ry = ((size.height * p.radius[1]) >> 8) + 1;
    for (int i = 0; i < size.height; ++i) {
        const int64_t dy = ((i - cy) * 256) / ry;
        uint32_t* row = out + (size_t(i) << size.row_shift);
        for (int j = 0; j < size.width; ++j) {
            const int64_t dx = ((j - cx) * 256) / rx;
            const float root = float(std::sqrt(double(dx * dx + dy * dy)));
            const int v = 255 - int(root);
            row[j] = grey(v < 0 ? 0 : v);
        }
    }
    uint8_t curve[256];
    glow_curve(p.alpha, p.gamma, curve);
    px_lut(out, curve);
    px_lerp(out, out, 0, read_colour(p.color));
}

namespace {

// One smoothing pass: every pixel becomes the bilinear sample half a pixel down-right.
void smooth_pass(const uint32_t* src, uint32_t* dst) {
    const ImageSize& size = image_size();
    // No clamp flag is passed, so samples at the right and bottom edges wrap to the opposite side.
    for (int i = 0; i < size.height; ++i)
        for (int j = 0; j < size.width; ++j)
            dst[(size_t(i) << size.row_shift) | size_t(j)] = sample_image_sized(
                src, size.width, size.height, j * 256 + 128, i * 256 + 128, kSampleFilter);
}

inline int channel(uint32_t p, int shift) { return int((p >> shift) & 255); }

}  // namespace

void distort_compute(const uint32_t* in, uint32_t* out, const DistortParams& p,
                     const TextureInputEvaluator& evaluate_input) {
    image_cache_pin(in);
    const uint32_t* map = evaluate_input(1);
    image_cache_unpin(in);
    const ImageSize& size = image_size();
    if (!map) {
        px_copy(in, out);
        return;
    }
    // Two passes ping-pong through scratch_a into scratch_b, so the smoothed map ends in
    // scratch_b.
    if (!(p.mode & kDistortNoSmooth)) {
        smooth_pass(map, scratch_a());
        smooth_pass(scratch_a(), scratch_b());
        map = scratch_b();
    }
    // Height 64 gives s = 256, so in Direct mode one step of the map byte moves the sample by one
    // pixel. A byte of 255 shifts by 127 * 256, which is 127 pixels.
    const int s = p.height * 4;
    const int cy_shift = (p.mode & kDistortBlueGreen) ? 8 : 0;
    const unsigned flags = ((p.mode & kDistortNoFilter) ? 0u : unsigned(kSampleFilter)) |
                           ((p.mode & kDistortClamp) ? unsigned(kSampleClampX | kSampleClampY) : 0u);
    const int xm = size.x_mask, ym = size.y_mask, rs = size.row_shift;
    auto at = [&](int j, int i) { return map[(size_t(i & ym) << rs) | size_t(j & xm)]; };
    for (int i = 0; i < size.height; ++i) {
        for (int j = 0; j < size.width; ++j) {
            int dx, dy;
            if (p.mode & kDistortDirect) {
                const uint32_t m = at(j, i);
                dx = s * (channel(m, 0) - 128);
                dy = s * (channel(m, cy_shift) - 128);
            } else {
                // Derivative mode takes a five-tap central difference of the map around the pixel,
                // wrapped at the edges by at(), then scales it by s / 4.
                const int hx = (channel(at(j - 2, i), 0) - channel(at(j + 2, i), 0)) / 2 +
                               channel(at(j - 1, i), 0) - channel(at(j + 1, i), 0);
                const int hy = (channel(at(j, i - 2), cy_shift) - channel(at(j, i + 2), cy_shift)) / 2 +
                               channel(at(j, i - 1), cy_shift) - channel(at(j, i + 1), cy_shift);
                dx = (s * hx) / 4;
                dy = (s * hy) / 4;
            }
            int x, y;
            // Absolute positions start at the image centre, since size * 128 is half the side in
            // 24.8, instead of at the pixel's own position.
            if (p.mode & kDistortAbsolute) {
                x = size.width * 128 + dx;
                y = size.height * 128 + dy;
            } else {
                x = j * 256 + dx;
                y = i * 256 + dy;
            }
            out[(size_t(i) << rs) | size_t(j)] = sample_image_sized(in, size.width, size.height, x, y, flags);
        }
    }
}

void color_compute(const uint32_t* in, uint32_t* out, const ColorParams& p) {
    px_color_range(in, out, read_colour(p.color1), read_colour(p.color2), p.mode);
}

void rotzoom_compute(const uint32_t* in, uint32_t* out, const RotZoomParams& p) {
    const ImageSize& size = image_size();
    // A zoom of 64 is 1.0, and fmax stops a zoom of 0 from dividing by zero. A rotate value of 256
    // is a full turn.
    const float zx = std::fmax(float(p.zoom[0]) / 64.0f, 0.0001f);
    const float zy = std::fmax(float(p.zoom[1]) / 64.0f, 0.0001f);
    const float angle = 6.28318530717958647692f * float(p.rotate) / 256.0f;
    const float c = float(std::cos(double(angle))), sn = float(std::sin(double(angle)));
    // Sine and cosine are truncated to whole 24.8 steps before dividing by the zoom, so the
    // per-pixel steps are integers.
    const float hc = float(int(256.0f * c)), hs = float(int(256.0f * sn));
    const uint32_t dxx = uint32_t(int(hc / zx)), dxy = uint32_t(-int(hs / zx));
    const uint32_t dyx = uint32_t(int(hs / zy)), dyy = uint32_t(int(hc / zy));
    const int cx = (size.width * p.center[0]) >> 8, cy = (size.height * p.center[1]) >> 8;
    // Flipping kSampleFilter turns the menu value (4 = disabled) into the sampler's flag. The & 15
    // drops any other mode bits.
    const unsigned flags = (p.mode ^ kSampleFilter) & 15u;
    // 24.8 positions accumulate modulo 2^32.
    uint32_t row_x = uint32_t(size.width * 128) - uint32_t(cx) * dxx - uint32_t(cy) * dxy;
    // Both start values are chosen so that pixel (cx, cy) samples the image centre: row_x + cx *
    // dxx + cy * dxy = width * 128, and likewise for y.
    uint32_t row_y = uint32_t(size.height * 128) - uint32_t(cx) * dyx - uint32_t(cy) * dyy;
    for (int i = 0; i < size.height; ++i, row_x += dxy, row_y += dyy) {
        uint32_t x = row_x, y = row_y;
        uint32_t* dst = out + (size_t(i) << size.row_shift);
        for (int j = 0; j < size.width; ++j, x += dxx, y += dyx)
            dst[j] = sample_image_sized(in, size.width, size.height, int32_t(x), int32_t(y), flags);
    }
}

// Builds a raised-cosine kernel of 2r + 1 taps with r = (width + 1) / 2, scaled so the taps sum to
// about amp * 4096. weighted_sum shifts right by 16, so amp 16 gives unit gain (16 * 4096 =
// 65536). Widths 0 and 1 leave one nonzero centre tap, because t clamps to ±1, where the cosine
// term is 0.
int blur_kernel(uint8_t width, uint8_t amp, int32_t taps[257]) {
    const int r = (width + 1) / 2;
    int64_t sum = 0;
    for (int k = -r; k <= r; ++k) {
        double t = width == 0 ? 0.0 : 2.0 * k / width;  // width 0: one full-weight tap
        t = t < -1.0 ? -1.0 : (t > 1.0 ? 1.0 : t);
        const int tap = int((std::cos(M_PI * t) + 1.0) * 0.5 * 65536.0);
        taps[k + r] = tap < 0 ? 0 : tap;
        sum += taps[k + r];
    }
    const float factor = float(amp * 4096) / float(sum);
    for (int k = 0; k <= 2 * r; ++k) taps[k] = int32_t(float(taps[k]) * factor);
    return r;
}

namespace {

// Working storage of Blur: the kernel, a padded source row and per-tap row pointers.
struct BlurWork {
    // 257 taps cover the largest radius, 128, which comes from width 255.
    int32_t taps[257];
    uint32_t padded[kMaxImageSide + 2 * 128 + 8];
    const uint32_t* rows[257];
};

// Static, so the arrays stay off the stack and the taps set by blur_compute reach both passes.
BlurWork& blur_work() {
    static BlurWork work;
    return work;
}

// Wrapping masks with n - 1, which assumes n is a power of two.
inline int edge(int v, int n, bool clamp) {
    if (clamp) return v < 0 ? 0 : (v >= n ? n - 1 : v);
    return v & (n - 1);
}

void blur_rows(const uint32_t* src, uint32_t* dst, int r, bool clamp) {
    const ImageSize& size = image_size();
    BlurWork& w = blur_work();
    const PixelKernels& k = active_pixel_kernels();
    // Tap t points t pixels into padded, so rows[t][j] = padded[j + t], which is source column j +
    // t - r after edge handling.
    for (int t = 0; t <= 2 * r; ++t) w.rows[t] = w.padded + t;
    for (int i = 0; i < size.height; ++i) {
        const uint32_t* row = src + (size_t(i) << size.row_shift);
        for (int m = 0; m < size.width + 2 * r; ++m) w.padded[m] = row[edge(m - r, size.width, clamp)];
        k.weighted_sum(w.rows, w.taps, 2 * r + 1, dst + (size_t(i) << size.row_shift), size_t(size.width));
    }
}

void blur_columns(const uint32_t* src, uint32_t* dst, int r, bool clamp) {
    const ImageSize& size = image_size();
    BlurWork& w = blur_work();
    const PixelKernels& k = active_pixel_kernels();
    for (int i = 0; i < size.height; ++i) {
        for (int t = 0; t <= 2 * r; ++t)
            w.rows[t] = src + (size_t(edge(i + t - r, size.height, clamp)) << size.row_shift);
        k.weighted_sum(w.rows, w.taps, 2 * r + 1, dst + (size_t(i) << size.row_shift), size_t(size.width));
    }
}

}  // namespace

void blur_compute(const uint32_t* in, uint32_t* out, const BlurParams& p) {
    const int r = blur_kernel(p.width, p.amp, blur_work().taps);
    const bool clamp = p.mode & 4;
    // A direction of 2 runs rows only and 1 runs columns only; 0 or 3 run rows into scratch_a and
    // then columns into out.
    switch (p.mode & 3) {
        case 2: blur_rows(in, out, r, clamp); break;
        case 1: blur_columns(in, out, r, clamp); break;
        default:
            blur_rows(in, scratch_a(), r, clamp);
            blur_columns(scratch_a(), out, r, clamp);
            break;
    }
}

// Input 0 stays pinned while inputs 1 and 2 are evaluated, and input 1 while the mask is. A
// missing input 1 or mask copies input 0 unchanged.
void blend_compute(const uint32_t* in, uint32_t* out, const TextureInputEvaluator& evaluate_input) {
    image_cache_pin(in);
    const uint32_t* b = evaluate_input(1);
    image_cache_pin(b);
    const uint32_t* mask = evaluate_input(2);
    image_cache_unpin(in);
    image_cache_unpin(b);
    if (!b || !mask) {
        px_copy(in, out);
        return;
    }
    // Builds a grey mask m in scratch_b and its inverse in out, then computes out = in * (1 - m) +
    // b * m per channel, with the sum saturating at 255.
    uint32_t* m = scratch_b();
    px_lerp(mask, m, 0, 0x000000FFu);
    px_mono(m, m);
    px_lerp(m, out, 0xFFFFFFFFu, 0);
    px_multiply(in, out);
    px_multiply(b, m);
    px_add_clamp(m, out);
}
