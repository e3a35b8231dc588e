// Device rules shared by every implementation, checked on the recording device:
// defaults, state blocks, device loss and reset, the resource list.
#include "platform/gfx/recording_device.h"
#include "platform/gfx/resource_list.h"

#include <gtest/gtest.h>

namespace gfx {
namespace {

// Each test gets a fresh RecordingDevice, so every test starts from the device defaults and never
// sees another test's state changes.
class DeviceLogicTest : public ::testing::Test {
protected:
    RecordingDevice dev;
    // Reads one render state. If the read is rejected, the EXPECT marks the test failed and the
    // zero-initialised v comes back as 0.
    uint32_t rs(RenderState s) {
        uint32_t v = 0;
        EXPECT_EQ(dev.get_render_state(s, &v), D3D_OK);
        return v;
    }
    // Same pattern as rs, for a texture-stage state of the given stage.
    uint32_t tss(uint32_t stage, TextureStageState s) {
        uint32_t v = 0;
        EXPECT_EQ(dev.get_texture_stage_state(stage, s, &v), D3D_OK);
        return v;
    }
};

TEST_F(DeviceLogicTest, DefaultsAreDirect3DDefaults) {
    struct { RenderState s; uint32_t v; } rows[] = {
        {D3DRS_ZENABLE, 1}, {D3DRS_FILLMODE, 3}, {D3DRS_ZWRITEENABLE, 1}, {D3DRS_ALPHATESTENABLE, 0},
        {D3DRS_LASTPIXEL, 1}, {D3DRS_SRCBLEND, 2}, {D3DRS_DESTBLEND, 1}, {D3DRS_CULLMODE, 3},
        {D3DRS_ZFUNC, 4}, {D3DRS_ALPHAFUNC, 8}, {D3DRS_LIGHTING, 1}, {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
        {D3DRS_STENCILMASK, 0xFFFFFFFF}, {D3DRS_STENCILFUNC, 8}, {D3DRS_COLORWRITEENABLE, 15},
        {D3DRS_BLENDOP, 1}, {D3DRS_POINTSIZE, 0x3F800000}, {D3DRS_POINTSIZE_MAX, 0x42800000},
        {D3DRS_FOGEND, 0x3F800000}, {D3DRS_SCISSORTESTENABLE, 0}, {D3DRS_FOGENABLE, 0},
    };
    // Each row is checked on its own, and the streamed state identifies which row failed.
    for (auto r : rows) EXPECT_EQ(rs(r.s), r.v) << "render state " << r.s;
    EXPECT_EQ(tss(0, D3DTSS_COLOROP), uint32_t(D3DTOP_MODULATE));
    EXPECT_EQ(tss(0, D3DTSS_ALPHAOP), uint32_t(D3DTOP_SELECTARG1));
    EXPECT_EQ(tss(1, D3DTSS_COLOROP), uint32_t(D3DTOP_DISABLE));
    // A stage's texture-coordinate index defaults to the stage's own number, so stage 3 reads 3.
    EXPECT_EQ(tss(3, D3DTSS_TEXCOORDINDEX), 3u);
    EXPECT_EQ(tss(0, D3DTSS_COLORARG1), uint32_t(D3DTA_TEXTURE));
    EXPECT_EQ(tss(0, D3DTSS_RESULTARG), uint32_t(D3DTA_CURRENT));
    uint32_t v;
    // Sampler 5 shows that the address-mode default holds beyond stage 0.
    dev.get_sampler_state(5, D3DSAMP_ADDRESSU, &v);
    EXPECT_EQ(v, uint32_t(D3DTADDRESS_WRAP));
    dev.get_sampler_state(0, D3DSAMP_MIPFILTER, &v);
    EXPECT_EQ(v, uint32_t(D3DTEXF_NONE));
    Viewport vp;
    dev.get_viewport(&vp);
    EXPECT_EQ(vp.width, 1024u);
    EXPECT_EQ(vp.height, 768u);
}

TEST_F(DeviceLogicTest, StateBlockRecordsInsteadOfApplyingAndReplaysOnlyItsStates) {
    // FILLMODE is set before recording starts, so it stays out of the block. Changing it to POINT
    // later shows that apply leaves alone the states the block lacks.
    dev.set_render_state(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    ASSERT_EQ(dev.begin_state_block(), D3D_OK);
    // Recording does not nest: a second begin is rejected and the open recording carries on.
    EXPECT_EQ(dev.begin_state_block(), D3DERR_INVALIDCALL);
    dev.set_render_state(D3DRS_CULLMODE, D3DCULL_NONE);
    dev.set_render_state(D3DRS_CULLMODE, D3DCULL_CW);  // the last value wins
    dev.set_texture_stage_state(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    StateBlock* block = nullptr;
    ASSERT_EQ(dev.end_state_block(&block), D3D_OK);
    EXPECT_EQ(rs(D3DRS_CULLMODE), uint32_t(D3DCULL_CCW));  // not applied while recording
    // The two entries are CULLMODE, recorded once despite two sets, and stage 0 COLOROP; the
    // FILLMODE set before begin is not among them.
    EXPECT_EQ(block->record().entries.size(), 2u);
    dev.set_render_state(D3DRS_FILLMODE, D3DFILL_POINT);
    ASSERT_EQ(block->apply(), D3D_OK);
    EXPECT_EQ(rs(D3DRS_CULLMODE), uint32_t(D3DCULL_CW));
    EXPECT_EQ(tss(0, D3DTSS_COLOROP), uint32_t(D3DTOP_DISABLE));
    EXPECT_EQ(rs(D3DRS_FILLMODE), uint32_t(D3DFILL_POINT));  // not in the block: kept
    StateBlock* none = nullptr;
    // No recording is open once the block has ended, so ending again fails.
    EXPECT_EQ(dev.end_state_block(&none), D3DERR_INVALIDCALL);
    block->release();
}

TEST_F(DeviceLogicTest, StateBlockForgetsDestroyedTexture) {
    Texture* t = nullptr;
    ASSERT_EQ(dev.create_texture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    dev.begin_state_block();
    dev.set_texture(0, t);
    StateBlock* block = nullptr;
    dev.end_state_block(&block);
    block->apply();
    EXPECT_EQ(dev.get_texture(0), t);
    // The texture is bound on the device and recorded in the block, yet this release is expected
    // to destroy it. The binding and the block's entry must both forget it.
    t->release();
    EXPECT_EQ(dev.get_texture(0), nullptr);  // unbound when destroyed
    // Replaying after the texture is gone binds nothing, so slot 0 stays empty.
    block->apply();
    EXPECT_EQ(dev.get_texture(0), nullptr);
    block->release();
}

TEST_F(DeviceLogicTest, LossAndResetCycleFreesDefaultPoolObjects) {
    // The list stores the slots' addresses and writes nullptr through them on release. Static
    // slots keep those addresses valid even if an ASSERT ends the test early.
    static Texture* rt;
    static VertexBuffer* vb;
    static Texture* managed;
    static StateBlock* block;
    // Statics keep their values between runs of the test, so they are cleared first.
    rt = nullptr; vb = nullptr; managed = nullptr; block = nullptr;
    ASSERT_EQ(create_texture(dev, 64, 64, 0, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt), D3D_OK);
    ASSERT_EQ(create_vertex_buffer(dev, 64, D3DUSAGE_WRITEONLY, 0x112, D3DPOOL_DEFAULT, &vb), D3D_OK);
    ASSERT_EQ(create_texture(dev, 64, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed), D3D_OK);
    dev.begin_state_block();
    // Made through the free helper, the state block is registered like the default-pool objects
    // and is released with them below.
    ASSERT_EQ(end_state_block(dev, &block), D3D_OK);
    // The three slots are rt, vb and block; managed goes through the same helper yet is not
    // listed.
    EXPECT_EQ(device_resources().slots.size(), 3u);  // managed textures survive a reset

    // With false the device is lost but not resettable, so cooperative level and present both
    // report DEVICELOST. With true it moves on to DEVICENOTRESET.
    dev.simulate_device_lost(false);
    EXPECT_EQ(dev.test_cooperative_level(), D3DERR_DEVICELOST);
    EXPECT_EQ(dev.present(), D3DERR_DEVICELOST);
    dev.simulate_device_lost(true);
    EXPECT_EQ(dev.test_cooperative_level(), D3DERR_DEVICENOTRESET);
    PresentParameters pp = dev.present_parameters();
    EXPECT_EQ(dev.reset(pp), D3DERR_INVALIDCALL);  // default-pool objects still alive
    EXPECT_EQ(dev.test_cooperative_level(), D3DERR_DEVICENOTRESET);

    // Set while lost, so the check after reset shows that reset restores the default instead of
    // keeping this value.
    dev.set_render_state(D3DRS_CULLMODE, D3DCULL_NONE);
    // Releases every registered object, nulls each stored slot and empties the list. The unlisted
    // managed texture keeps its pointer.
    device_resources_release_all();
    EXPECT_EQ(rt, nullptr);
    EXPECT_EQ(vb, nullptr);
    EXPECT_EQ(block, nullptr);
    EXPECT_NE(managed, nullptr);
    EXPECT_TRUE(device_resources().slots.empty());
    ASSERT_EQ(dev.reset(pp), D3D_OK);
    EXPECT_EQ(dev.test_cooperative_level(), D3D_OK);
    EXPECT_EQ(rs(D3DRS_CULLMODE), uint32_t(D3DCULL_CCW));  // states back to the defaults
    // Owners re-create lazily.
    ASSERT_EQ(create_texture(dev, 64, 64, 0, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt), D3D_OK);
    // The re-created render target registers itself again and is the only entry.
    EXPECT_EQ(device_resources().slots.size(), 1u);
    // Releasing through the list nulls the slot and removes its entry.
    device_resource_release(&rt);
    EXPECT_EQ(rt, nullptr);
    EXPECT_TRUE(device_resources().slots.empty());
    // The managed texture is outside the list, so it is released by hand.
    managed->release();
}

TEST_F(DeviceLogicTest, SurfaceReferencesBlockReset) {
    Surface* back = nullptr;
    ASSERT_EQ(dev.get_back_buffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    PresentParameters pp = dev.present_parameters();
    // Holding only the back buffer is enough to block reset. Once the reference is released, the
    // same parameters succeed.
    EXPECT_EQ(dev.reset(pp), D3DERR_INVALIDCALL);
    back->release();
    EXPECT_EQ(dev.reset(pp), D3D_OK);
}

TEST_F(DeviceLogicTest, RegisteringTwiceKeepsOneEntry) {
    static VertexBuffer* slot;
    slot = nullptr;
    ASSERT_EQ(create_vertex_buffer(dev, 32, 0, 0x112, D3DPOOL_DEFAULT, &slot), D3D_OK);
    // A slot already listed is not added again, so release_all releases the buffer once and nulls
    // the slot.
    device_resource_register(&slot);
    EXPECT_EQ(device_resources().slots.size(), 1u);
    device_resources_release_all();
    EXPECT_EQ(slot, nullptr);
}

TEST_F(DeviceLogicTest, FailedCreationRegistersNothing) {
    VertexBuffer* vb = nullptr;
    // A zero-byte buffer is rejected: the out pointer stays nullptr and nothing is registered.
    EXPECT_EQ(create_vertex_buffer(dev, 0, 0, 0x112, D3DPOOL_DEFAULT, &vb), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb, nullptr);
    EXPECT_TRUE(device_resources().slots.empty());
}

TEST_F(DeviceLogicTest, DrawsAreCheckedAgainstBufferSizes) {
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    // The buffers hold 3 vertices at a 32-byte stride and 3 32-bit indices, so one triangle is the
    // most either can feed.
    ASSERT_EQ(dev.create_vertex_buffer(3 * 32, 0, 0x112, D3DPOOL_MANAGED, &vb), D3D_OK);
    ASSERT_EQ(dev.create_index_buffer(3 * 4, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib), D3D_OK);
    uint32_t* idx = nullptr;
    ASSERT_EQ(ib->lock(0, 0, reinterpret_cast<void**>(&idx), D3DLOCK_DISCARD), D3D_OK);
    idx[0] = 0; idx[1] = 1; idx[2] = 7;  // 7 is past the buffer
    ib->unlock();
    dev.set_fvf(0x112);
    dev.set_stream_source(0, vb, 0, 32);
    dev.set_indices(ib);
    EXPECT_EQ(dev.draw_primitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    // Starting at vertex 1 needs vertices 1..3, and vertex 3 is past the end. Two triangles from 0
    // would need six vertices.
    EXPECT_EQ(dev.draw_primitive(D3DPT_TRIANGLELIST, 1, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev.draw_primitive(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL);
    // The draw's own range fits (base 0, 3 vertices), but it reads index 7, which the device
    // checks against the buffer.
    EXPECT_EQ(dev.draw_indexed_primitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    // A draw of zero primitives is an invalid call, not a no-op.
    EXPECT_EQ(dev.draw_primitive(D3DPT_TRIANGLELIST, 0, 0), D3DERR_INVALIDCALL);
    dev.set_stream_source(0, vb, 0, 8);  // narrower than the format
    EXPECT_EQ(dev.draw_primitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    // Only the one accepted draw was recorded; the rejected calls added nothing.
    EXPECT_EQ(dev.draws.size(), 1u);
    vb->release();
    ib->release();
}

TEST_F(DeviceLogicTest, DrawingFromMemoryUnsetsStreamAndIndices) {
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    dev.create_vertex_buffer(64, 0, 0x102, D3DPOOL_MANAGED, &vb);
    dev.create_index_buffer(64, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib);
    dev.set_stream_source(0, vb, 0, 20);
    dev.set_indices(ib);
    dev.set_fvf(0x102);
    float v[4 * 5] = {};
    uint32_t idx[3] = {0, 1, 2};
    // v supplies 4 vertices of 20 bytes (20 floats = 80 bytes), and idx supplies one triangle.
    ASSERT_EQ(dev.draw_indexed_primitive_up(D3DPT_TRIANGLELIST, 0, 4, 1, idx, D3DFMT_INDEX32, v, 20), D3D_OK);
    EXPECT_EQ(dev.state().stream, nullptr);
    EXPECT_EQ(dev.state().indices, nullptr);
    // Index 4 equals the vertex count of 4, one past the last valid index, 3.
    uint32_t bad[3] = {0, 1, 4};
    EXPECT_EQ(dev.draw_indexed_primitive_up(D3DPT_TRIANGLELIST, 0, 4, 1, bad, D3DFMT_INDEX32, v, 20),
              D3DERR_INVALIDCALL);
    vb->release();
    ib->release();
}

TEST_F(DeviceLogicTest, ResultTexts) {
    EXPECT_STREQ(result_text(D3DERR_INVALIDCALL), "Invalid call");
    EXPECT_STREQ(result_text(D3DERR_DEVICELOST), "Device lost");
    // A code without a text of its own gets the generic message.
    EXPECT_STREQ(result_text(int32_t(0x88760001u)), "Unknown error");
}

}  // namespace
}  // namespace gfx
