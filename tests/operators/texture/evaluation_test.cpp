// Texture operators evaluated through the document: the image-cache protocol, inputs
// beyond the first, forwarding operators and Text.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "document/evaluate.h"
#include "document/linking.h"
#include "operators/registry.h"
#include "document/page.h"
#include "document/text_compile.h"
#include "document/text_doc.h"
#include "operators/texture/image_cache.h"
#include "operators/texture/pixel_helpers.h"
#include "operators/texture/texture_filters.h"
#include "operators/texture/texture_image.h"
#include "operators/texture/texture_operators.h"
#include "support/put_operator.h"

namespace {

constexpr int W = 128, H = 64;
using Image = std::vector<uint32_t>;

struct EvalTest : ::testing::Test {
    void SetUp() override {
        reset_text_compilers();
        set_image_size(W, H);
        add_page();
    }
    Operator* put(int id, int x, int y, int width = 4) { return put_operator(*document().pages[0], id, x, y, width); }
    static const ParamDescriptor* row(const Operator& op, const char* label) {
        for (const ParamDescriptor* r = op.descriptors; r && r->type != PT_END; ++r)
            if ((r->count > 0 || r->type == PT_TEXT) && std::strcmp(r->label, label) == 0) return r;
        return nullptr;
    }
    static void set_bytes(Operator& op, const char* label, std::initializer_list<uint8_t> bytes) {
        const ParamDescriptor* r = row(op, label);
        ASSERT_NE(r, nullptr) << label;
        int i = 0;
        for (uint8_t b : bytes) op.values[r->edit_offset + r->edit_stride * i++] = b;
        sync_parameters(op);
    }
    // One frame of the preview: propagate changes, evaluate, return the current image.
    static Image frame(Operator* op) {
        invalidate_document();
        texture_state().current = nullptr;
        evaluate(op->block);
        const uint32_t* img = texture_state().current;
        return img ? Image(img, img + W * H) : Image();
    }
};

TEST_F(EvalTest, ChainIsComputedAndCachedPerOperator) {
    Operator* flat = put(513, 0, 0);
    set_bytes(*flat, "Color", {200, 100, 50, 255});
    Operator* color = put(517, 0, 1);  // into range 0..255: every non-zero byte one lower
    relink_document();
    ASSERT_EQ(color->state, STATE_VALID);
    const Image out = frame(color);
    ASSERT_EQ(out.size(), size_t(W * H));
    EXPECT_EQ(out[0], 0xFE3163C7u);
    EXPECT_EQ(image_cache_count(), 2u);
    EXPECT_EQ(color->block.flags & BLOCK_CHANGED, 0u);
    for (const ImageCacheEntry& e : image_cache().entries) EXPECT_EQ(e.pin, 0u);
}

TEST_F(EvalTest, OnlyWhatDependsOnAChangeIsRecomputed) {
    Operator* flat = put(513, 0, 0);
    Operator* color = put(517, 0, 1);
    Operator* glow = put(515, 10, 0);
    relink_document();
    frame(color);
    frame(glow);
    // Mark the cached images; an image that is not recomputed keeps the mark.
    image_cache_find(&color->block)[0] = 0x12345678u;
    image_cache_find(&glow->block)[0] = 0x12345678u;
    EXPECT_EQ(frame(color)[0], 0x12345678u);  // nothing changed: taken from the cache
    set_bytes(*flat, "Color", {10, 20, 30, 40});
    EXPECT_EQ(frame(color)[0], 0x271D1309u);   // recomputed through the changed input
    EXPECT_EQ(frame(glow)[0], 0x12345678u);    // independent of the change
}

TEST_F(EvalTest, EachSizeHasItsOwnEntry) {
    Operator* flat = put(513, 0, 0);
    relink_document();
    frame(flat);
    set_image_size(64, 256);
    texture_state().current = nullptr;
    evaluate(flat->block);
    const uint32_t* other = texture_state().current;
    EXPECT_EQ(image_cache_count(), 2u);
    EXPECT_EQ(other, image_cache_find(&flat->block));
    set_image_size(W, H);
    EXPECT_NE(image_cache_find(&flat->block), other);
}

TEST_F(EvalTest, FurtherInputsAndForwardingOperators) {
    // Blend(A, B, mask) with A and mask behind a Nop; compare with the direct compute.
    Operator* a = put(518, 0, 0);  // Clouds
    Operator* b = put(520, 4, 1);  // Gradient: takes no input
    set_bytes(*b, "B", {255, 0, 255, 255});
    Operator* m = put(518, 8, 0);
    set_bytes(*m, "Seed", {9});
    Operator* nop = put(-2, 8, 1);
    Operator* blend = put(525, 0, 2, 12);
    put(-2, 0, 1);  // a Nop above Blend's first column forwards A
    relink_document();
    ASSERT_EQ(blend->state, STATE_VALID);
    ASSERT_EQ(blend->block.inputs[2], &m->block);  // linked straight past the Nop
    ASSERT_EQ(nop->block.type_code, 0x2FFFEu);
    const Image got = frame(blend);
    ASSERT_FALSE(got.empty());
    const Image ia = frame(a), ib = frame(b), im = frame(m);
    Image expected(W * H);
    blend_compute(ia.data(), expected.data(), [&](int i) { return i == 1 ? ib.data() : im.data(); });
    EXPECT_EQ(got, expected);
}

TEST_F(EvalTest, TextNeedsCompiledStrings) {
    Operator* text = put(524, 0, 0);
    relink_document();
    Image out = frame(text);
    ASSERT_FALSE(out.empty());
    for (uint32_t p : out) ASSERT_EQ(p, 0u);
    const ParamDescriptor* face = row(*text, "Font name");
    const ParamDescriptor* body = row(*text, "Text");
    ASSERT_NE(face, nullptr);
    row_text(*text, *face)->lines = {"DejaVu Sans"};
    row_text(*text, *body)->lines = {"Hello", "World"};
    ASSERT_TRUE(compile_text_row(*text, *face));
    ASSERT_TRUE(compile_text_row(*text, *body));
    set_bytes(*text, "Line feed", {20});
    out = frame(text);
    int covered = 0;
    for (uint32_t p : out) {
        ASSERT_EQ(p >> 24, 0u);                        // alpha 0 everywhere
        ASSERT_EQ(p & 0xFFFFFFu, (p & 255) * 0x010101u);  // grey: blue = green = red
        covered += p != 0;
    }
    EXPECT_GT(covered, 50);
    // Stored data may place the text anywhere: far outside, nothing is drawn.
    const ParamDescriptor* pos = row(*text, "Position");
    ASSERT_NE(pos, nullptr);
    std::memset(text->values + pos->edit_offset, 0xFF, 4);
    set_bytes(*text, "Height", {255});
    out = frame(text);
    for (uint32_t p : out) ASSERT_EQ(p, 0u);
}

}  // namespace
