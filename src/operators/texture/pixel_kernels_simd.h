// Vector kernels of the packed pixel helpers, written once over a register type V that
// provides the integer operations of SSE2/AVX2 (see pixel_kernels_sse2.cpp and
// pixel_kernels_avx2.cpp). Multiplying helpers work on four 16-bit lanes per pixel; the
// others on packed bytes. Included only by those two files, each built for its own target.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pxsimd {

template <class V>
struct Kernels {
    using R = typename V::R;
    static constexpr size_t kStep = V::kPixels;

    // e(v) of the low or high half of the bytes: each byte duplicated into a 16-bit lane
    // (v * 257), shifted right by 4.
    static R expand_lo(R v) { return V::srli16(V::unpacklo8(v, v), 4); }
    static R expand_hi(R v) { return V::srli16(V::unpackhi8(v, v), 4); }

    // A colour as 16-bit lanes, repeated for every pixel of a register half.
    static R colour16(uint32_t c) { return V::unpacklo8(V::set1_32(c), V::zero()); }

    template <R (*F)(R, R)>
    static void binary(const uint32_t* s, uint32_t* d, size_t n) {
        for (size_t i = 0; i < n; i += kStep) V::store(d + i, F(V::load(d + i), V::load(s + i)));
    }

    static void fill(uint32_t* d, size_t n, uint32_t colour) {
        const R c = V::set1_32(colour);
        for (size_t i = 0; i < n; i += kStep) V::store(d + i, c);
    }

    // Per-register operations on destination a and source b.
    static R add_signed_op(R a, R b) {
        const R bias = V::set1_32(0x80808080u);
        return V::xor_(V::adds_i8(V::xor_(a, bias), V::xor_(b, bias)), bias);
    }
    static R multiply_op(R a, R b) {
        return V::packus16(V::mulhi16(expand_lo(a), expand_lo(b)),
                           V::mulhi16(expand_hi(a), expand_hi(b)));
    }
    static R multiply2x_op(R a, R b) {
        const R lo = V::mulhi16(expand_lo(a), expand_lo(b));
        const R hi = V::mulhi16(expand_hi(a), expand_hi(b));
        return V::packus16(V::add16(lo, lo), V::add16(hi, hi));
    }
    static R make_alpha_op(R a, R b) {
        return V::or_(V::and_(a, V::set1_32(0x00FFFFFFu)), V::slli32(b, 24));
    }

    static constexpr auto add_wrap = binary<V::add8>;
    static constexpr auto add_clamp = binary<V::adds_u8>;
    static constexpr auto sub_wrap = binary<V::sub8>;
    static constexpr auto sub_clamp = binary<V::subs_u8>;
    static constexpr auto add_signed = binary<add_signed_op>;
    static constexpr auto multiply = binary<multiply_op>;
    static constexpr auto multiply2x = binary<multiply2x_op>;
    static constexpr auto make_alpha = binary<make_alpha_op>;

    static void lerp(const uint32_t* s, uint32_t* d, size_t n, uint32_t a, uint32_t b) {
        const R base = colour16(a);
        const R delta = V::slli16(V::sub16(colour16(b), base), 4);  // (b - a) * 16
        for (size_t i = 0; i < n; i += kStep) {
            const R v = V::load(s + i);
            const R lo = V::add16(V::mulhi16(expand_lo(v), delta), base);
            const R hi = V::add16(V::mulhi16(expand_hi(v), delta), base);
            V::store(d + i, V::packus16(lo, hi));
        }
    }
    // ((e(v) - e(a)) * k) >> 11 as 32-bit products, saturated to 16 bits.
    static R range_lanes(R ev, R ea, R k) {
        const R diff = V::sub16(ev, ea);
        const R lo = V::mullo16(diff, k), hi = V::mulhi16(diff, k);
        return V::packs32(V::srai32(V::unpacklo16(lo, hi), 11),
                          V::srai32(V::unpackhi16(lo, hi), 11));
    }
    static void from_range(const uint32_t* s, uint32_t* d, size_t n, uint32_t a, uint32_t b) {
        uint32_t kw[2] = {0, 0};  // the four factors as 16-bit lanes of one pixel
        for (int c = 0; c < 4; ++c) {
            const int ac = int((a >> (8 * c)) & 255), bc = int((b >> (8 * c)) & 255);
            const int k = ac == bc ? 0 : 32767 / (bc - ac);
            kw[c / 2] |= (uint32_t(k) & 0xFFFFu) << (16 * (c & 1));
        }
        const R k = V::set1_64(kw[0], kw[1]);
        const R ea = V::srli16(V::unpacklo8(V::set1_32(a), V::set1_32(a)), 4);
        for (size_t i = 0; i < n; i += kStep) {
            const R v = V::load(s + i);
            V::store(d + i, V::packus16(range_lanes(expand_lo(v), ea, k),
                                        range_lanes(expand_hi(v), ea, k)));
        }
    }
    // Byte pairs summed in 16-bit lanes, the two lanes of a pixel by one multiply-add, the
    // limited sum spread over the four bytes by a 16-bit multiply (v * 257) and a shift.
    static void mono(const uint32_t* s, uint32_t* d, size_t n) {
        const R m8 = V::set1_32(0x00FF00FFu), ones = V::set1_32(0x00010001u);
        const R cap = V::set1_32(255), spread = V::set1_32(0x0101);
        for (size_t i = 0; i < n; i += kStep) {
            const R x = V::load(s + i);
            const R pairs = V::add16(V::and_(x, m8), V::srli16(x, 8));
            const R w = V::mullo16(V::min_i16(V::madd16(pairs, ones), cap), spread);
            V::store(d + i, V::or_(w, V::slli32(w, 16)));
        }
    }
};

}  // namespace pxsimd
