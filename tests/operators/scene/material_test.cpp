// Materials and passes on the recording device: recorded states, pass order and filter,
// texture bindings, draw_list's channel handling, and the assembled vertex shaders.
#include "scene_fixture.h"

#include "operators/scene/material_operators.h"
#include "operators/scene/scene_operators.h"
#include "operators/scene/vs_assembly.h"
#include "platform/gfx/vs_decode.h"

#include <algorithm>

namespace {

using gfx::StateEntry;

// Puts passes and materials in column 4, so that pass_at and material_below stack one chain there,
// which two_pass_scene builds on.
struct Materials : SceneFixture {
    // Row 0: passes (the chain grows upwards: the pass nearest the Material is lowest);
    // the Material, TestModels and a MatLink below.
    Operator* pass_at(int y) { return put(0x50502, 4, y); }
    Operator* material_below(int y) { return put(0x50501, 4, y); }

    // Looks up the entry for this kind, stage or sampler index and state id in the block's record,
    // and returns `missing` when nothing was recorded, so a test can tell "never set" apart from
    // any real value.
    static uint32_t recorded(const gfx::StateBlock* block, StateEntry::Kind kind, uint32_t index, uint32_t id,
                             uint32_t missing = 0xDEADu) {
        const StateEntry* e = block->record().find(kind, index, id);
        return e ? e->value : missing;
    }
};

// A lone pass applied once: states compared with `none` must be absent from the record, and the
// others must be present with the given value.
TEST_F(Materials, DefaultPassRecordsTheDocumentedStates) {
    Operator* pass = pass_at(0);
    relink_document();
    pass_apply(pass->block);
    // pass_apply records the block on first use, and pass_objects hands it back for inspection.
    const gfx::StateBlock* b = pass_objects(pass->block).block;
    ASSERT_NE(b, nullptr);
    using K = StateEntry::Kind;
    const uint32_t none = 0xDEADu;
    EXPECT_EQ(recorded(b, K::RENDER, 0, gfx::D3DRS_ALPHATESTENABLE), none);
    EXPECT_EQ(recorded(b, K::RENDER, 0, gfx::D3DRS_FOGENABLE), none);
    EXPECT_EQ(recorded(b, K::RENDER, 0, gfx::D3DRS_ALPHABLENDENABLE), none);
    EXPECT_EQ(recorded(b, K::RENDER, 0, gfx::D3DRS_CULLMODE), uint32_t(gfx::D3DCULL_NONE));
    EXPECT_EQ(recorded(b, K::RENDER, 0, gfx::D3DRS_FILLMODE), none);
    EXPECT_EQ(recorded(b, K::RENDER, 0, gfx::D3DRS_ZWRITEENABLE), 1u);
    EXPECT_EQ(recorded(b, K::RENDER, 0, gfx::D3DRS_ZFUNC), uint32_t(gfx::D3DCMP_LESSEQUAL));
    EXPECT_EQ(recorded(b, K::RENDER, 0, gfx::D3DRS_ZENABLE), none);
    EXPECT_EQ(recorded(b, K::RENDER, 0, gfx::D3DRS_STENCILENABLE), none);
    EXPECT_EQ(recorded(b, K::STAGE, 0, gfx::D3DTSS_COLOROP), uint32_t(gfx::D3DTOP_DISABLE));
    EXPECT_EQ(recorded(b, K::STAGE, 1, gfx::D3DTSS_COLOROP), none);
    EXPECT_EQ(recorded(b, K::SAMPLER, 1, gfx::D3DSAMP_MIPFILTER), uint32_t(gfx::D3DTEXF_LINEAR));
    // The shader transforms the position and writes nothing else.
    const gfx::VertexShader* shader = device->state().shader;
    ASSERT_NE(shader, nullptr);
    const gfx::ShaderProgram& program = shader->program();
    // Four instructions is the position-only count, the same as the first case of the assembly
    // test below.
    EXPECT_EQ(program.code.size(), 4u);
    EXPECT_FALSE(program.writes_diffuse || program.writes_fog || program.writes_point_size);
    EXPECT_EQ(program.texcoords_written, 0u);
}

TEST_F(Materials, StateBlocksAreRecordedOnceAndReplayed) {
    Operator* pass = pass_at(0);
    relink_document();
    // Clearing the flag that relinking set shows that a pass with no block yet still records
    // without being marked changed.
    pass->block.flags &= ~BLOCK_CHANGED;
    for (int i = 0; i < 3; ++i) {
        pass_apply(pass->block);
        pass_reset(pass->block);
    }
    // Three apply and reset cycles: two blocks are recorded on the first cycle and then reused,
    // and six replays is one per pass_apply and pass_reset call.
    EXPECT_EQ(device->count("begin_state_block"), 2u);
    EXPECT_EQ(device->count("create_vertex_shader"), 1u);
    EXPECT_EQ(device->count("apply_state_block"), 6u);
    pass->block.flags |= BLOCK_CHANGED;  // a changed pass records again
    pass_apply(pass->block);
    // Only pass_apply ran, so only one more block is recorded, and the shader is created anew with
    // it.
    EXPECT_EQ(device->count("begin_state_block"), 3u);
    EXPECT_EQ(device->count("create_vertex_shader"), 2u);
}

// Row 0: P1; row 1: Plane, P2; row 2: Model, Material; row 3: MatLink.
struct TwoPassScene {
    Operator *p1, *p2, *model, *material, *link;
};
// The link is 8 wide, so it sits under both the Model in column 0 and the Material in column 4. P2
// sits directly on the Material and is therefore the nearest pass.
TwoPassScene two_pass_scene(Materials& m) {
    TwoPassScene s;
    s.p1 = m.pass_at(0);
    m.put(0x30301, 0, 1);
    s.p2 = m.pass_at(1);
    s.model = m.put(0x10005, 0, 2);
    s.material = m.material_below(2);
    s.link = m.put(0x10006, 0, 3, 8);
    relink_document();
    return s;
}

// P1 is given pass number 1 and P2 keeps its default. Filter -1 draws every pass, nearest first, a
// filter matching a pass number draws that pass alone, and 5 matches none.
TEST_F(Materials, PassesDrawNearestFirstAndFollowTheFilter) {
    TwoPassScene s = two_pass_scene(*this);
    ASSERT_EQ(s.link->state, STATE_VALID);
    params<MatPassParams>(s.p1->block).pass = 1;
    struct Case {
        int32_t filter;
        std::vector<Operator*> passes;
    };
    const Case cases[] = {{-1, {s.p2, s.p1}}, {1, {s.p1}}, {0, {s.p2}}, {5, {}}};
    for (const Case& c : cases) {
        // Each case gathers list 0 again before drawing it.
        gather(s.link);
        material_state().pass_filter = c.filter;
        // Drops earlier calls, so `draws` holds only what this draw_list call produced.
        device->forget_calls();
        draw_list(0);
        std::vector<Operator*> drawn;
        // Each draw is matched to a pass through the vertex shader that pass recorded.
        for (const auto& d : device->draws)
            for (Operator* p : {s.p1, s.p2})
                if (d.shader && d.shader == pass_objects(p->block).shader) drawn.push_back(p);
        EXPECT_EQ(drawn, c.passes) << "filter " << c.filter;
    }
}

// Item 1 has no material, so drawing stops there and item 2, a full copy of item 0, is never
// drawn.
TEST_F(Materials, AnItemWithoutMaterialEndsTheListAndChannelsComeBack) {
    TwoPassScene s = two_pass_scene(*this);
    channels()[0] = 4;
    gather(s.link);
    list().items[0].snapshot[0] = 11;
    list().items[1] = list().items[0];
    list().items[1].material = nullptr;
    list().items[2] = list().items[0];
    list().item_count = 3;
    device->forget_calls();
    draw_list(0);
    EXPECT_EQ(device->draws.size(), 2u);  // the first item's two passes only
    // Item 0's snapshot holds 11 for channel 0, yet channel 0 reads 4 again once draw_list
    // returns.
    EXPECT_EQ(channels()[0], 4.0f);
}

TEST_F(Materials, ItemConstantsFollowTheItemAndTheView) {
    TwoPassScene s = two_pass_scene(*this);
    params<MatPassParams>(s.p2->block).pass = 9;  // only P1 draws
    params<MatPassParams>(s.p1->block).color0[2] = 0.5f;
    gather(s.link);
    // World (1, 2, 3) times view (0, 0, 10) gives a W·V translation of (1, 2, 13). The projection
    // is the identity, so W·V·P keeps the same offsets.
    list().items[0].matrix = matrix_translation(1, 2, 3);
    const Matrix view = matrix_translation(0, 0, 10);
    const Matrix identity = matrix_identity();
    device->set_transform(gfx::D3DTS_VIEW, &view.m[0][0]);
    device->set_transform(gfx::D3DTS_PROJECTION, &identity.m[0][0]);
    material_state().pass_filter = 0;
    draw_list(0);
    const auto& c = device->state().vs_const;
    // c0..c3 = transpose(W·V·P): row 0 is the x column, whose w entry is the x offset.
    EXPECT_FLOAT_EQ(c[0][3], 1.0f);
    EXPECT_FLOAT_EQ(c[1][3], 2.0f);
    EXPECT_FLOAT_EQ(c[2][3], 13.0f);
    EXPECT_FLOAT_EQ(c[6][3], 13.0f);  // c4..c7 = transpose(W·V)
    // c8 holds P1's color0, whose third entry was set to 0.5 above.
    EXPECT_FLOAT_EQ(c[8][2], 0.5f);
    EXPECT_FLOAT_EQ(c[10][0], 1.0f);  // texture scale 0
    EXPECT_FLOAT_EQ(c[12][0], 1.0f);  // point size
}

// Each case sets txin0 and checks what stage 0 binds. 0 is off, 32 and 33 are the inputs after the
// previous pass, 19 is material slot 3, and 49 is render target 2, which is defined below.
// Out-of-range picks bind nothing.
TEST_F(Materials, PassTexturesBindByValueRange) {
    // Row 0: a Flat texture per VidTex; row 1: VidTex A, VidTex B and a previous pass;
    // row 2: the pass under test with inputs previous pass, A, B.
    put(0x20201, 0, 0);
    put(0x20201, 4, 0);
    Operator* previous = put(0x50502, 8, 1);
    Operator* tex_a = put(0x40401, 12, 1);
    Operator* tex_b = put(0x40401, 16, 1);
    put(0x20201, 12, 0);
    put(0x20201, 16, 0);
    // Width 12 spans columns 8 to 19, so the inputs are the previous pass, A and B in that order,
    // which the assertion below checks.
    Operator* pass = put(0x50502, 8, 2, 12);
    relink_document();
    ASSERT_EQ(pass->state, STATE_VALID);
    ASSERT_EQ(pass->block.inputs[0], &previous->block);
    params<VidTexParams>(tex_b->block).mode = 0x30;  // 1024 x 64
    // Defines render target 2 at 64 by 64, the one source 49 must bind. Render target 3 stays
    // undefined for source 50.
    eng_def_rt(2, 64, 64);
    struct Case {
        uint8_t source;
        const gfx::BaseTexture* expected;
        const char* what;
    };
    evaluate(tex_a->block);
    evaluate(tex_b->block);
    const gfx::BaseTexture* a = vidtex_objects(tex_a->block).texture;
    gfx::BaseTexture* b = vidtex_objects(tex_b->block).texture;
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width(), 1024u);
    EXPECT_EQ(b->height(), 64u);
    // Source 19 must bind this slot.
    material_state().material_textures[3] = b;
    const Case cases[] = {
        {0, nullptr, "off"},
        {32, a, "Pass 1"},
        {33, b, "Pass 2 counts after the previous pass"},
        {34, nullptr, "Pass 3: no such input"},
        {19, b, "Material 4"},
        {49, render_target_texture(2), "Rendertarget 2"},
        {50, nullptr, "Rendertarget 3: not defined"},
        {64, nullptr, "normaliser"},
    };
    for (const Case& c : cases) {
        params<MatPassParams>(pass->block).txin0 = c.source;
        // Marks the pass as changed, so each case records again with its own source instead of
        // replaying the first case's block.
        pass->block.flags |= BLOCK_CHANGED;
        pass_apply(pass->block);
        const gfx::BaseTexture* bound = device->state().textures[0];
        // Only a non-null binding is checked for the normaliser.
        if (c.source == 64) EXPECT_NE(bound, nullptr) << c.what;
        else EXPECT_EQ(bound, c.expected) << c.what;
    }
}

// Every combination must decode as version 2 with three declarations and one constant at register
// 64 whose second value is 0.5. The instruction counts are the sums of the fragments each case
// selects.
TEST(VertexShaderAssembly, FragmentCombinationsDecode) {
    struct Case {
        VertexShaderBytes bytes;
        size_t instructions;
        uint32_t texcoords;
        bool diffuse, specular, fog, point_size;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0}, 4, 0, false, false, false, false},
        {{1, 1, 2, 1, 2, 0, 0}, 2 + 1 + 1 + 1 + 1, 3, true, true, false, false},
        {{2, 16, 0, 3, 4, 1, 1}, 6 + 6 + 3 + 3 + 1 + 2, 3, true, false, true, true},
        {{16, 0, 16, 0, 0, 2, 0}, 8 + 6 + 3, 0, false, true, false, true},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> tokens = assemble_vertex_shader(c.bytes);
        std::string error;
        auto program = gfx::decode_vertex_shader(tokens.data(), tokens.size(), nullptr, error);
        ASSERT_TRUE(program) << error;
        EXPECT_EQ(program->major, 2u);
        EXPECT_EQ(program->declarations.size(), 3u);
        ASSERT_EQ(program->definitions.size(), 1u);
        EXPECT_EQ(program->definitions[0].reg, 64);
        EXPECT_EQ(program->definitions[0].value[1], 0.5f);
        EXPECT_EQ(program->code.size(), c.instructions);
        EXPECT_EQ(program->texcoords_written, c.texcoords);
        EXPECT_EQ(program->writes_diffuse, c.diffuse);
        EXPECT_EQ(program->writes_specular, c.specular);
        EXPECT_EQ(program->writes_fog, c.fog);
        EXPECT_EQ(program->writes_point_size, c.point_size);
    }
    // The position fragment alone: four dp4 of v0 with c0..c3 into oPos.
    const auto tokens = assemble_vertex_shader({0, 0, 0, 0, 0, 0, 0});
    // Four instructions of four tokens each, plus the end token, make the last 17 tokens.
    const std::vector<uint32_t> tail(tokens.end() - 17, tokens.end());
    const std::vector<uint32_t> expected = {
        0x03000009, 0xC0010000, 0x90E40000, 0xA0E40000, 0x03000009, 0xC0020000, 0x90E40000,
        0xA0E40001, 0x03000009, 0xC0040000, 0x90E40000, 0xA0E40002, 0x03000009, 0xC0080000,
        0x90E40000, 0xA0E40003, 0x0000FFFF,
    };
    EXPECT_EQ(tail, expected);
}

}  // namespace
