/*
 * Fills a device's state with Direct3D 9's defaults for a given target size, and keeps a state
 * block's record as a flat list of entries matched on kind, index and id. put replaces a matching
 * entry, so a record holds one value per state; find looks an entry up; forget clears the object
 * pointer of entries that name a given object. float_bits and bits_float let float-valued states
 * live in the uint32_t arrays.
 */
#include "platform/gfx/device_state.h"

#include <algorithm>
#include <cstring>

namespace gfx {

// Copies the float's bytes instead of casting the pointer, so a float render state such as the fog
// end can sit in the uint32_t array and come back unchanged through bits_float.
uint32_t float_bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

float bits_float(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

int transform_slot(TransformState which) {
    if (which == D3DTS_WORLD) return 0;
    if (which == D3DTS_VIEW) return 1;
    if (which == D3DTS_PROJECTION) return 2;
    // The eight texture transforms follow the first three in id order: D3DTS_TEXTURE0 + 2 gives
    // slot 5, and D3DTS_TEXTURE0 + 7 gives the last slot, 10. Every other id gives -1.
    if (which >= D3DTS_TEXTURE0 && which < D3DTS_TEXTURE0 + 8) return 3 + int(which - D3DTS_TEXTURE0);
    return -1;
}

const Matrix16& identity16() {
    // Built once, on the first call. Because it is symmetric, it reads the same in row-major or
    // column-major order.
    static const Matrix16 m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return m;
}

namespace {

struct RsDefault { RenderState id; uint32_t value; };

// Lists only states whose default is non-zero. set_defaults zeroes the whole array first, so any
// state not listed starts at 0.
const RsDefault RENDER_DEFAULTS[] = {
    {D3DRS_ZENABLE, D3DZB_TRUE}, {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD}, {D3DRS_ZWRITEENABLE, 1},
    {D3DRS_LASTPIXEL, 1}, {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW}, {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS}, {D3DRS_FOGEND, 0x3F800000},
    {D3DRS_FOGDENSITY, 0x3F800000}, {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP}, {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS}, {D3DRS_STENCILMASK, 0xFFFFFFFF},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF}, {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
    {D3DRS_CLIPPING, 1}, {D3DRS_LIGHTING, 1}, {D3DRS_COLORVERTEX, 1},
    {D3DRS_LOCALVIEWER, 1}, {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2}, {D3DRS_POINTSIZE, 0x3F800000},
    {D3DRS_POINTSIZE_MIN, 0x3F800000}, {D3DRS_POINTSCALE_A, 0x3F800000},
    {D3DRS_MULTISAMPLEANTIALIAS, 1}, {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF},
    {D3DRS_POINTSIZE_MAX, 0x42800000}, {D3DRS_COLORWRITEENABLE, 0x0F},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD}, {D3DRS_BLENDFACTOR, 0xFFFFFFFF},
};

}  // namespace

void DeviceState::set_defaults(uint32_t target_width, uint32_t target_height) {
    std::memset(render, 0, sizeof render);
    for (const RsDefault& d : RENDER_DEFAULTS) render[d.id] = d.value;
    for (uint32_t s = 0; s < MAX_TEXTURE_STAGES; ++s) {
        uint32_t* t = stage[s];
        std::memset(t, 0, sizeof stage[s]);
        // Stage 0 starts by modulating, with alpha selecting its first argument. Every later stage
        // starts disabled, which ends the stage chain after stage 0.
        t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        // Each stage starts on the coordinate set with its own number, e.g. stage 3 reads set 3.
        t[D3DTSS_TEXCOORDINDEX] = s;
        t[D3DTSS_CONSTANT] = 0xFFFFFFFF;
    }
    for (uint32_t s = 0; s < MAX_SAMPLERS; ++s) {
        uint32_t* p = sampler[s];
        std::memset(p, 0, sizeof sampler[s]);
        p[D3DSAMP_ADDRESSU] = p[D3DSAMP_ADDRESSV] = p[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        p[D3DSAMP_MAGFILTER] = p[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        p[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        p[D3DSAMP_MAXANISOTROPY] = 1;
    }
    for (auto& t : textures) t = nullptr;
    for (auto& m : transforms) m = identity16();
    // Viewport and scissor start out covering the whole target, e.g. a 640x480 target gives
    // Rect{0, 0, 640, 480}.
    viewport = Viewport{0, 0, target_width, target_height, 0.0f, 1.0f};
    scissor = Rect{0, 0, int32_t(target_width), int32_t(target_height)};
    shader = nullptr;
    fvf = 0;
    stream = nullptr;
    stream_offset = stream_stride = 0;
    indices = nullptr;
    std::memset(vs_const, 0, sizeof vs_const);
}

void StateRecord::put(const StateEntry& e) {
    for (StateEntry& old : entries) {
        // Entries match on kind, index and id together. Setting the same render state twice
        // therefore keeps one entry, in the first entry's place, holding the second value.
        if (old.kind == e.kind && old.index == e.index && old.id == e.id) {
            old = e;
            return;
        }
    }
    entries.push_back(e);
}

const StateEntry* StateRecord::find(StateEntry::Kind kind, uint32_t index, uint32_t id) const {
    for (const StateEntry& e : entries)
        if (e.kind == kind && e.index == index && e.id == id) return &e;
    return nullptr;
}

void StateRecord::forget(const Resource* object) {
    // Only the pointer is cleared; the entry itself stays in the record.
    for (StateEntry& e : entries)
        if (e.object == object) e.object = nullptr;
}

}  // namespace gfx
