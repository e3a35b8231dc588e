/*
 * Builds device textures and render passes and draws render lists with them. A VidTex evaluates
 * its texture chain into a device texture, and a Material evaluates up to eight such inputs into
 * its texture slots before running its pass chain; each VidTex result is handed on through
 * material_state().current_texture. A MatPass acts according to render_state().phase: selecting
 * applies its recorded state block, drawing sets per-item shader constants and evaluates the
 * item's object, and moving on applies the reset block and selects the previous pass. draw_list
 * drives these phases item by item, and MaterialState is the state they all share.
 */
#include "operators/scene/material_compute.h"

#include <cstring>

#include "document/animation.h"
#include "document/evaluate.h"
#include "document/operator.h"
#include "operators/scene/engine_compute.h"
#include "operators/scene/material_operators.h"
#include "operators/scene/vs_assembly.h"
#include "operators/texture/texture_image.h"
#include "operators/texture/texture_upload.h"
#include "platform/gfx/resource_list.h"

using namespace gfx;

namespace {

// These equal the device defaults (always-pass alpha compare, all four colour channels written,
// solid fill), so a pass records those states only when it differs from them.
constexpr uint8_t kAlphaAlways = 8, kColorWriteAll = 15, kFillSolid = 3;
// Flag bits inside the pass's zmode, smode and ptmode bytes; the remaining bits of zmode and smode
// carry the compare function.
constexpr uint8_t kDepthTest = 0x80, kNoZWrites = 0x40, kStencilTest = 0x80, kPointSprites = 0x80;

// Returns the side whose code matches the masked bits, or 256 when none matches; vidtex_size shows
// worked numbers.
int side_from_bits(uint8_t bits, const uint8_t (&codes)[4]) {
    static const int sides[4] = {64, 128, 512, 1024};
    for (int i = 0; i < 4; ++i)
        if (bits == codes[i]) return sides[i];
    return 256;
}

bool uses_light(const MatPassParams& p) {
    // Shader selector values 16..31 are the lit ones, and only then does an item need its light
    // position in c14.
    auto lit = [](uint8_t v) { return v >= 16 && v <= 31; };
    return lit(p.vs_pos) || lit(p.vs_col0) || lit(p.vs_col1);
}

bool has_previous_pass(const ParameterBlock& pass) {
    // A pass's input 0 counts as its previous pass only when it is a material-category block.
    return pass.input_count > 0 && pass.inputs[0] && category_of(pass.inputs[0]->type_code) == CAT_MATERIAL;
}

BaseTexture* pass_input_texture(ParameterBlock& pass, int number) {
    // Texture inputs come after the previous pass, so texture 0 is input 1 when there is a
    // previous pass and input 0 when there is none.
    const int i = number + (has_previous_pass(pass) ? 1 : 0);
    if (i >= pass.input_count || !pass.inputs[i] || category_of(pass.inputs[i]->type_code) != CAT_VIDTEX)
        return nullptr;
    // Cleared first so an input that sets no texture yields null rather than an earlier VidTex's
    // texture.
    material_state().current_texture = nullptr;
    evaluate(*pass.inputs[i]);
    return material_state().current_texture;
}

BaseTexture* bound_texture(Device& device, ParameterBlock& pass, uint8_t source) {
    // Source ranges: 16..23 are the Material's slots (24..31 give null), 32..47 this pass's
    // texture inputs, 48 onwards render targets 1..4 (higher ones give null), 64 the cube
    // normaliser; any other value binds no texture.
    if (source >= 16 && source < 32) return source - 16 < 8 ? material_state().material_textures[source - 16] : nullptr;
    if (source >= 32 && source < 48) return pass_input_texture(pass, source - 32);
    if (source >= 48 && source < 64) return render_target_texture(source - 48 + 1);
    if (source == 64) return ensure_cube_normalizer(device);
    return nullptr;
}

void create_shader(PassObjects& o, const MatPassParams& p) {
    // The old shader is released first, and a failed creation leaves the pass with a null shader.
    if (o.shader) o.shader->release();
    o.shader = nullptr;
    const std::vector<uint32_t> tokens = assemble_vertex_shader(
        {p.vs_pos, p.vs_col0, p.vs_col1, p.vs_tex0, p.vs_tex1, p.vs_pts, p.vs_fog});
    RenderHost& host = render_host();
    // A create_vertex_shader hook on the host is used when present; otherwise the device creates
    // the shader from the token stream.
    Result r = host.create_vertex_shader ? host.create_vertex_shader(tokens.data(), &o.shader)
                                         : host.device->create_vertex_shader(tokens.data(), &o.shader,
                                                                             tokens.size());
    if (failed(r)) o.shader = nullptr;
}

void record_stages(Device& d, const MatPassParams& p) {
    static const TextureStageState order[9] = {
        D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_COLORARG0, D3DTSS_ALPHAOP,
        D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTSS_ALPHAARG0, D3DTSS_RESULTARG,
    };
    // Stages are filled in order, and the first whose colour op is 0 is disabled and ends the
    // chain, so later stages keep what they had; with all eight set, none is disabled.
    for (uint32_t stage = 0; stage < 8; ++stage) {
        if (p.tss[stage][0] == 0) {
            d.set_texture_stage_state(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
            return;
        }
        // Each stage's nine bytes go out in the order of the table above.
        for (int k = 0; k < 9; ++k) d.set_texture_stage_state(stage, order[k], p.tss[stage][k]);
    }
}

void record_pixel_states(Device& d, const MatPassParams& p) {
    // Only states that differ from the defaults are recorded; pass_reset undoes exactly these
    // conditional ones, so a state added here needs its counterpart there.
    if (p.colorwrite != kColorWriteAll) d.set_render_state(D3DRS_COLORWRITEENABLE, p.colorwrite);
    record_stages(d, p);
    if (p.atmode != kAlphaAlways) {
        d.set_render_state(D3DRS_ALPHATESTENABLE, 1);
        d.set_render_state(D3DRS_ALPHAFUNC, p.atmode);
        d.set_render_state(D3DRS_ALPHAREF, p.atref);
    }
    if (p.fogmode != 0) d.set_render_state(D3DRS_FOGENABLE, 1);
    if (p.blend_op != 0) {
        d.set_render_state(D3DRS_ALPHABLENDENABLE, 1);
        d.set_render_state(D3DRS_BLENDOP, p.blend_op);
        d.set_render_state(D3DRS_SRCBLEND, p.blend_src);
        d.set_render_state(D3DRS_DESTBLEND, p.blend_dst);
    }
}

void record_raster_states(Device& d, const MatPassParams& p) {
    d.set_render_state(D3DRS_CULLMODE, p.culling);
    if (p.fillmode != kFillSolid) d.set_render_state(D3DRS_FILLMODE, p.fillmode);
    if (p.ptmode & kPointSprites) d.set_render_state(D3DRS_POINTSPRITEENABLE, 1);
    // zmode bit 7 turns on depth testing, bit 6 suppresses depth writes and the low four bits are
    // the compare function, e.g. 0xC4 tests with function 4 without writing; depth is only
    // switched off here and relies on the reset block to switch it back on.
    if (p.zmode & kDepthTest) {
        d.set_render_state(D3DRS_ZWRITEENABLE, (p.zmode & kNoZWrites) ? 0 : 1);
        d.set_render_state(D3DRS_ZFUNC, p.zmode & 0x0F);
    } else {
        d.set_render_state(D3DRS_ZENABLE, D3DZB_FALSE);
    }
    // smode bit 7 enables stencil, with the low seven bits as its function; reference, masks and
    // operations are recorded only when it is on.
    if (p.smode & kStencilTest) {
        d.set_render_state(D3DRS_STENCILFUNC, p.smode & 0x7F);
        d.set_render_state(D3DRS_STENCILENABLE, 1);
        d.set_render_state(D3DRS_STENCILREF, p.sref);
        d.set_render_state(D3DRS_STENCILMASK, p.srmask);
        d.set_render_state(D3DRS_STENCILWRITEMASK, p.swmask);
        d.set_render_state(D3DRS_STENCILFAIL, p.sfail);
        d.set_render_state(D3DRS_STENCILZFAIL, p.szfail);
        d.set_render_state(D3DRS_STENCILPASS, p.szpass);
    }
    // Both texture stages sample linearly, mipmaps included, and each reads the texture coordinate
    // set of its own number.
    for (uint32_t stage = 0; stage < 2; ++stage) {
        d.set_texture_stage_state(stage, D3DTSS_TEXCOORDINDEX, stage);
        d.set_sampler_state(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        d.set_sampler_state(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        d.set_sampler_state(stage, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    }
}

void set_item_constants(Device& d, const MatPassParams& p, const DrawItem& item) {
    const MaterialState& m = material_state();
    // The matrices are transposed for the shader; c0..c3 take world-view-projection and c4..c7
    // world-view.
    const Matrix wvp = matrix_transpose(matrix_multiply(item.matrix, m.view_projection));
    const Matrix wv = matrix_transpose(matrix_multiply(item.matrix, m.view));
    d.set_vertex_shader_constant_f(0, &wvp.m[0][0], 4);
    d.set_vertex_shader_constant_f(4, &wv.m[0][0], 4);
    if (uses_light(p)) {
        // The world light position is brought into the item's object space through the inverse of
        // its world matrix.
        const Vec3 local = transform_point({m.light_position[0], m.light_position[1], m.light_position[2]},
                                           matrix_inverse(item.matrix));
        const float c14[4] = {local.x, local.y, local.z, 1.0f};
        d.set_vertex_shader_constant_f(14, c14, 1);
    }
    d.set_vertex_shader_constant_f(8, p.color0, 5);  // c8..c12 lie in order in the record
    if (p.fogmode != 0) {
        uint32_t color;
        // The fog colour's four bytes are reinterpreted as one 32-bit colour value.
        std::memcpy(&color, p.fog_color, 4);
        d.set_render_state(D3DRS_FOGCOLOR, color);
    }
}

}  // namespace

// Keeps the distance from color0 to fog_params at seventeen floats, the record layout the upload
// at c8 relies on.
static_assert(offsetof(MatPassParams, fog_params) - offsetof(MatPassParams, color0) == 17 * sizeof(float));

MaterialState& material_state() {
    static MaterialState state;
    return state;
}

PassObjects::~PassObjects() {
    // Both state blocks go through device_resource_release, while the shader is released directly.
    device_resource_release(&block);
    device_resource_release(&reset_block);
    if (shader) shader->release();
}
OperatorExtra* create_pass_objects() { return new PassObjects; }
// Precondition: the block's extra was made by create_pass_objects, because the static_cast does
// not check its type.
PassObjects& pass_objects(ParameterBlock& pass) { return static_cast<PassObjects&>(*pass.op.extra); }

VidTexObjects::~VidTexObjects() {
    device_resource_release(&texture);
    device_resource_release(&cube);
}
OperatorExtra* create_vidtex_objects() { return new VidTexObjects; }
VidTexObjects& vidtex_objects(ParameterBlock& vidtex) { return static_cast<VidTexObjects&>(*vidtex.op.extra); }

void vidtex_size(uint8_t flags, int& width, int& height) {
    static const uint8_t widths[4] = {4, 8, 12, 16}, heights[4] = {32, 64, 96, 128};
    // Width comes from bits 2..4 and height from bits 5..7, e.g. flags 0x48 gives width code 0x08,
    // so 128, and height code 0x40, so 128; unmatched codes such as 0 give 256.
    width = side_from_bits(flags & 0x1C, widths);
    height = side_from_bits(flags & 0xE0, heights);
}

void vidtex_compute(ParameterBlock& block) {
    VidTexObjects& o = vidtex_objects(block);
    const uint8_t flags = params<VidTexParams>(block).mode;
    const bool cube = flags == 1;  // a stored mode the choice list does not offer
    Device* device = render_host().device;
    const bool missing = cube ? !o.cube : !o.texture;
    // The texture is rebuilt only when there is a device and the needed texture is missing or the
    // block changed; otherwise the existing one is reused.
    if (device && (missing || (block.flags & BLOCK_CHANGED))) {
        int width, height;
        vidtex_size(flags, width, height);
        // The image size is set before the input is evaluated, so the texture chain produces an
        // image of that size; clearing current makes an empty or failing input upload nothing and
        // keep the old texture.
        set_image_size(width, height);
        texture_state().current = nullptr;
        if (block.input_count > 0 && block.inputs[0]) evaluate(*block.inputs[0]);
        const uint32_t* image = texture_state().current;
        // A cube is built with side 128 from the image, while a plain image goes through
        // upload_texture.
        if (image && cube) create_cube_texture(*device, 128, image, width, height, &o.cube, 1);
        else if (image) upload_texture(*device, image, &o.texture);
    }
    // The result is published even when null, for Material and pass_input_texture to collect.
    material_state().current_texture = cube ? static_cast<BaseTexture*>(o.cube) : o.texture;
}

void material_compute(ParameterBlock& block) {
    MaterialState& m = material_state();
    // All eight slots are cleared first so slots without an input stay null.
    for (BaseTexture*& t : m.material_textures) t = nullptr;
    // Inputs 1..8 fill slots 0..7, and input 0 is the pass chain.
    for (int i = 1; i < block.input_count && i <= 8; ++i) {
        m.current_texture = nullptr;
        if (block.inputs[i]) evaluate(*block.inputs[i]);
        m.material_textures[i - 1] = m.current_texture;
    }
    // Set before the pass chain runs, so matpass_compute can see whether this Material changed.
    m.current_material = &block;
    if (block.input_count > 0 && block.inputs[0]) evaluate(*block.inputs[0]);
}

void pass_apply(ParameterBlock& pass) {
    Device* d = render_host().device;
    if (!d) return;
    PassObjects& o = pass_objects(pass);
    // A changed pass drops both blocks: this one is recorded again below, and the reset block on
    // the next pass_reset.
    const bool changed = pass.flags & BLOCK_CHANGED;
    if (changed) {
        device_resource_release(&o.block);
        device_resource_release(&o.reset_block);
    }
    if (o.block) {
        o.block->apply();
        return;
    }
    const MatPassParams& p = params<MatPassParams>(pass);
    // The device states set up to end_state_block are captured into the block, and applying the
    // block afterwards makes them take effect now.
    d->begin_state_block();
    // The shader is created on first use and whenever the parameters changed.
    if (!o.shader || changed) create_shader(o, p);
    d->set_vertex_shader(o.shader);
    d->set_texture(0, bound_texture(*d, pass, p.txin0));
    d->set_texture(1, bound_texture(*d, pass, p.txin1));
    record_pixel_states(*d, p);
    record_raster_states(*d, p);
    end_state_block(*d, &o.block);
    // If recording failed, nothing is applied, and the next call tries to record again.
    if (o.block) o.block->apply();
}

void pass_reset(ParameterBlock& pass) {
    Device* d = render_host().device;
    if (!d) return;
    PassObjects& o = pass_objects(pass);
    // Recorded once from the current parameters and reused until pass_apply drops it for a changed
    // pass; it undoes the conditional states pass_apply sets and restores the fixed defaults.
    if (!o.reset_block) {
        const MatPassParams& p = params<MatPassParams>(pass);
        d->begin_state_block();
        d->set_vertex_shader(nullptr);
        d->set_sampler_state(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        d->set_texture_stage_state(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->set_texture_stage_state(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        if (p.atmode != kAlphaAlways) d->set_render_state(D3DRS_ALPHATESTENABLE, 0);
        if (p.fogmode != 0) d->set_render_state(D3DRS_FOGENABLE, 0);
        d->set_render_state(D3DRS_ALPHABLENDENABLE, 0);
        d->set_render_state(D3DRS_CULLMODE, D3DCULL_NONE);
        if (p.fillmode != kFillSolid) d->set_render_state(D3DRS_FILLMODE, D3DFILL_SOLID);
        if (p.ptmode & kPointSprites) d->set_render_state(D3DRS_POINTSPRITEENABLE, 0);
        if (p.colorwrite != kColorWriteAll) d->set_render_state(D3DRS_COLORWRITEENABLE, kColorWriteAll);
        // Depth testing is always switched back on, with writes and a less-or-equal test, which
        // covers a pass that turned it off.
        d->set_render_state(D3DRS_ZENABLE, D3DZB_TRUE);
        d->set_render_state(D3DRS_ZWRITEENABLE, 1);
        d->set_render_state(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        if (p.smode & kStencilTest) d->set_render_state(D3DRS_STENCILENABLE, 0);
        end_state_block(*d, &o.reset_block);
    }
    if (o.reset_block) o.reset_block->apply();
}

void matpass_compute(ParameterBlock& block) {
    MaterialState& m = material_state();
    ::RenderState& rs = render_state();
    // A changed Material marks its passes as changed too, so their state blocks are recorded
    // again.
    if (m.current_material && (m.current_material->flags & BLOCK_CHANGED)) block.flags |= BLOCK_CHANGED;
    const MatPassParams& p = params<MatPassParams>(block);
    switch (rs.phase) {
    case PHASE_SELECT_PASS:
        // A negative filter accepts every pass; a matching pass becomes the current one and its
        // states are applied.
        if (m.pass_filter < 0 || m.pass_filter == p.pass) {
            m.current_pass = &block;
            pass_apply(block);
            return;
        }
        [[fallthrough]];  // a pass the filter skips hands on to the previous one
    case PHASE_NEXT_PASS:
        // Moving on resets this pass and, when there is a previous pass, evaluates it in the
        // select phase so it can become current; e.g. when a Material's input 0 is P2 and P2's
        // input 0 is P1, P2 draws first, then P1, and then current_pass stays null and draw_list
        // stops.
        pass_reset(block);
        m.current_pass = nullptr;
        if (has_previous_pass(block)) {
            // The phase is set back afterwards because the caller is still in its next-pass step.
            rs.phase = PHASE_SELECT_PASS;
            evaluate(*block.inputs[0]);
            rs.phase = PHASE_NEXT_PASS;
        }
        return;
    case PHASE_DRAW:
        // Drawing needs an item with an object and a device; the constants are set before the
        // item's object is evaluated.
        if (m.item && m.item->object && render_host().device) {
            set_item_constants(*render_host().device, p, *m.item);
            evaluate(*m.item->object);
        }
        return;
    default: return;
    }
}

void draw_list(int32_t list) {
    if (list < 0 || list >= kRenderListCount) return;
    ::RenderState& rs = render_state();
    MaterialState& m = material_state();
    rs.current_list = list;
    if (Device* d = render_host().device) {
        Matrix projection;
        // View and projection are read back from the device, so whatever camera was applied before
        // the call decides view_projection for every item.
        d->get_transform(D3DTS_VIEW, &m.view.m[0][0]);
        d->get_transform(D3DTS_PROJECTION, &projection.m[0][0]);
        m.view_projection = matrix_multiply(m.view, projection);
    }
    float saved[4];
    // Channels 0..3 are saved because each item overwrites them with its snapshot.
    std::memcpy(saved, channels().values, sizeof saved);
    const RenderList& l = rs.lists[list];
    for (int32_t i = 0; i < l.item_count; ++i) {
        const DrawItem& item = l.items[i];
        // A null material ends the list, and no later item is drawn.
        if (!item.material) break;
        std::memcpy(channels().values, item.snapshot, sizeof item.snapshot);
        m.current_pass = nullptr;
        // Evaluating the material in the select phase leaves the first matching pass in
        // current_pass, or null when none matches.
        rs.phase = PHASE_SELECT_PASS;
        evaluate(*item.material);
        while (ParameterBlock* pass = m.current_pass) {
            // Each round draws with the current pass, then evaluates that pass again in the
            // next-pass phase, which resets it and may select the previous pass.
            rs.phase = PHASE_DRAW;
            m.item = &item;
            evaluate(*pass);
            rs.phase = PHASE_NEXT_PASS;
            m.current_pass = nullptr;  // a pass that cannot run must not draw again
            evaluate(*pass);
        }
        m.item = nullptr;
    }
    std::memcpy(channels().values, saved, sizeof saved);
}

Matrix matrix_inverse(const Matrix& a) {
    // Builds the adjugate by cofactor expansion and divides it by the determinant, which is
    // expanded along the first row.
    const float* m = &a.m[0][0];
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    Matrix out{};
    if (det == 0.0f) return out;  // singular (a zero scale): every point maps to the origin
    for (int i = 0; i < 16; ++i) (&out.m[0][0])[i] = inv[i] / det;
    return out;
}
