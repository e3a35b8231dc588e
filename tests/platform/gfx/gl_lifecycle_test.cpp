// State blocks replayed on the OpenGL device, and the loss / reset cycle with objects
// released and re-created.
#include "gl_fixture.h"

#include "platform/gfx/resource_list.h"

namespace gfx::test {
namespace {

class GlLifecycleTest : public GlTest {};

// The block records a texture, an ADD colour op on texture and diffuse, and depth off. The test
// checks that nothing takes effect before apply and that apply reproduces the recorded drawing.
TEST_F(GlLifecycleTest, StateBlockReplayDrawsLikeTheRecordedStates) {
    Texture* t = make_texture(1, 1, [](uint32_t, uint32_t) { return 0xFF00FF00u; });
    StateBlock* block = nullptr;
    ASSERT_EQ(dev->begin_state_block(), D3D_OK);
    dev->set_texture(0, t);
    dev->set_texture_stage_state(0, D3DTSS_COLOROP, D3DTOP_ADD);
    dev->set_texture_stage_state(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dev->set_render_state(D3DRS_ZENABLE, 0);
    // The free helper also registers the block, so device_resource_release can free it at the end.
    ASSERT_EQ(end_state_block(*dev, &block), D3D_OK);
    clear(0xFF000000);
    // Recording bound nothing, so slot 0 is still empty.
    EXPECT_EQ(dev->get_texture(0), nullptr);
    ASSERT_EQ(block->apply(), D3D_OK);
    textured_quad(0, 0, 4, 4, 0xFFFF0000);
    EXPECT_EQ(pixel(1, 1), 0xFFFFFF00u);  // green texel + red diffuse
    // Another colour op set later is replaced by the next apply.
    dev->set_texture_stage_state(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    // Only the recorded states are replayed. COLOROP returns to ADD, so the blue diffuse adds to
    // the green texel and gives cyan.
    block->apply();
    textured_quad(4, 0, 8, 4, 0xFF0000FF);
    EXPECT_EQ(pixel(5, 1), 0xFF00FFFFu);
    // Frees the block through the list, which nulls block as well.
    device_resource_release(&block);
    t->release();
}

TEST_F(GlLifecycleTest, LossResetCycleReleasesAndRecreatesDefaultPoolObjects) {
    Texture* rt = nullptr;
    VertexBuffer* vb = nullptr;
    Texture* managed = make_texture(1, 1, [](uint32_t, uint32_t) { return 0xFF123456u; });
    ASSERT_EQ(create_texture(*dev, 16, 16, 0, D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP,
                             D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt), D3D_OK);
    ASSERT_EQ(create_vertex_buffer(*dev, 4 * sizeof(TlVertex), D3DUSAGE_WRITEONLY, FVF_TL,
                                   D3DPOOL_DEFAULT, &vb), D3D_OK);
    // Binding the render target lets the test check below that releasing it also unbinds it.
    dev->set_texture(0, rt);
    // With true the device goes straight to the resettable state, where reset is refused only
    // while default-pool objects live.
    dev->simulate_device_lost(true);
    // While lost, drawing and clearing succeed and change nothing.
    EXPECT_EQ(dev->clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1, 0), D3D_OK);
    // A new back-buffer size, so the viewport check shows that reset adopted the new parameters.
    PresentParameters pp = test_parameters(96, 48);
    EXPECT_EQ(dev->reset(pp), D3DERR_INVALIDCALL);
    // Releases and nulls rt and vb. The managed texture survives, as its later use shows.
    device_resources_release_all();
    EXPECT_EQ(rt, nullptr);
    EXPECT_EQ(vb, nullptr);
    EXPECT_EQ(dev->get_texture(0), nullptr);  // unbound when released
    ASSERT_EQ(dev->reset(pp), D3D_OK);
    // The fixture's pixel() indexes rows by width, so width and height must follow the new 96 x 48
    // back buffer.
    width = 96;
    height = 48;
    Viewport vp;
    dev->get_viewport(&vp);
    EXPECT_EQ(vp.width, 96u);
    EXPECT_EQ(vp.height, 48u);

    // Re-created objects work; the managed texture survived.
    ASSERT_EQ(create_vertex_buffer(*dev, 4 * sizeof(TlVertex), D3DUSAGE_WRITEONLY, FVF_TL,
                                   D3DPOOL_DEFAULT, &vb), D3D_OK);
    // The quad covers (80, 40) - (96, 48), a corner that exists only in the resized back buffer.
    TlVertex v[4] = {{80, 40, 0.5f, 1, 0xFFFF00FF}, {96, 40, 0.5f, 1, 0xFFFF00FF},
                     {96, 48, 0.5f, 1, 0xFFFF00FF}, {80, 48, 0.5f, 1, 0xFFFF00FF}};
    void* data = nullptr;
    ASSERT_EQ(vb->lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
    std::memcpy(data, v, sizeof v);
    vb->unlock();
    clear(0xFF000000);
    dev->set_fvf(FVF_TL);
    dev->set_stream_source(0, vb, 0, sizeof(TlVertex));
    ASSERT_EQ(dev->draw_primitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    // Inside the quad, so drawing from the re-created buffer works after reset.
    EXPECT_EQ(pixel(90, 45), 0xFFFF00FFu);
    dev->set_texture(0, managed);
    textured_quad(0, 0, 4, 4, 0xFFFFFFFF);
    // The default MODULATE with a white diffuse leaves the texel's own colour.
    EXPECT_EQ(pixel(1, 1), 0xFF123456u);
    EXPECT_EQ(dev->present(), D3D_OK);
    // Releases the re-created vertex buffer, which registered itself again.
    device_resources_release_all();
    managed->release();
}

// The quad's vertices sit at slots 4..7 while the indices say 0..3, so only a base vertex of 4
// reaches them.
TEST_F(GlLifecycleTest, IndexedDrawFromBuffersWithBaseVertex) {
    IndexBuffer* ib = nullptr;
    VertexBuffer* vb = nullptr;
    ASSERT_EQ(dev->create_index_buffer(6 * 4, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &ib), D3D_OK);
    ASSERT_EQ(dev->create_vertex_buffer(8 * sizeof(TlVertex), 0, FVF_TL, D3DPOOL_DEFAULT, &vb), D3D_OK);
    TlVertex* v = nullptr;
    vb->lock(0, 0, reinterpret_cast<void**>(&v), 0);
    for (int i = 0; i < 8; ++i) v[i] = TlVertex{0, 0, 0.5f, 1, 0xFF000000};
    // Vertices 4..7: a quad at (10, 10) - (20, 20).
    v[4] = {10, 10, 0.5f, 1, 0xFF00FF00};
    v[5] = {20, 10, 0.5f, 1, 0xFF00FF00};
    v[6] = {20, 20, 0.5f, 1, 0xFF00FF00};
    v[7] = {10, 20, 0.5f, 1, 0xFF00FF00};
    vb->unlock();
    uint32_t* idx = nullptr;
    ib->lock(0, 0, reinterpret_cast<void**>(&idx), D3DLOCK_DISCARD);
    const uint32_t quad_idx[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(idx, quad_idx, sizeof quad_idx);
    ib->unlock();
    clear(0xFF000000);
    dev->set_fvf(FVF_TL);
    dev->set_stream_source(0, vb, 0, sizeof(TlVertex));
    dev->set_indices(ib);
    // Base vertex 4 adds 4 to each index, so indices 0..3 fetch vertices 4..7, the green quad.
    ASSERT_EQ(dev->draw_indexed_primitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);
    EXPECT_EQ(pixel(15, 15), 0xFF00FF00u);
    // Pixel (20, 20) lies just past the quad's right and bottom edges and stays black.
    EXPECT_EQ(pixel(20, 20), 0xFF000000u);
    // With base vertex 5 the four vertices run 5..8, and vertex 8 is past the 8-vertex buffer.
    EXPECT_EQ(dev->draw_indexed_primitive(D3DPT_TRIANGLELIST, 5, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    ib->release();
    vb->release();
}

// Two devices (the options dialog and the editor each have one) keep their contexts apart.
TEST_F(GlLifecycleTest, TwoDevicesKeepTheirObjectsApart) {
    std::string error;
    // A second headless device, 16 x 16, created while the fixture's device still exists.
    auto other = GlDevice::create_headless(test_parameters(16, 16), error);
    ASSERT_TRUE(other) << error;
    clear(0xFF000000);
    Texture* mine = make_texture(1, 1, [](uint32_t, uint32_t) { return 0xFF00FF00u; });
    Texture* theirs = nullptr;
    ASSERT_EQ(other->create_texture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &theirs), D3D_OK);
    LockedRect r;
    theirs->lock_rect(0, &r, nullptr, D3DLOCK_DISCARD);
    const uint32_t blue = 0xFF0000FFu;
    std::memcpy(r.bits, &blue, 4);
    theirs->unlock_rect(0);
    dev->set_texture(0, mine);
    textured_quad(0, 0, 4, 4, 0xFFFFFFFF);
    other->set_texture(0, theirs);
    // The other device is never cleared, so depth testing is turned off to keep its depth contents
    // from rejecting the quad.
    other->set_render_state(D3DRS_ZENABLE, 0);
    TlTexVertex v[4] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {4, 0, 0, 1, 0xFFFFFFFF, 1, 0},
                        {4, 4, 0, 1, 0xFFFFFFFF, 1, 1}, {0, 4, 0, 1, 0xFFFFFFFF, 0, 1}};
    other->set_fvf(FVF_TL_TEX);
    ASSERT_EQ(other->draw_primitive_up(D3DPT_TRIANGLEFAN, 2, v, sizeof(TlTexVertex)), D3D_OK);
    theirs->release();  // deleted in its own context, not in this one
    // Drawn after the other device's texture was released. Sampling still gives green, so that
    // release left this device's texture intact.
    textured_quad(4, 0, 8, 4, 0xFFFFFFFF);
    EXPECT_EQ(pixel(1, 1), 0xFF00FF00u);
    EXPECT_EQ(pixel(5, 1), 0xFF00FF00u);
    Surface* s = nullptr;
    other->get_back_buffer(0, 0, 0, &s);
    std::vector<uint8_t> bgra;
    other->read_surface(s, bgra);
    s->release();
    uint32_t got;
    // Pixel (1, 1) of the 16-pixel-wide back buffer starts at byte (1 * 16 + 1) * 4.
    std::memcpy(&got, &bgra[(1 * 16 + 1) * 4], 4);
    EXPECT_EQ(got, blue);
    // Destroys the second device; the first must keep drawing with its texture.
    other.reset();
    textured_quad(8, 0, 12, 4, 0xFFFFFFFF);
    EXPECT_EQ(pixel(9, 1), 0xFF00FF00u);
    mine->release();
}

TEST_F(GlLifecycleTest, ObjectsOutlivingTheDeviceAreSafeToUseAndRelease) {
    Texture* t = make_texture(4, 4, [](uint32_t, uint32_t) { return 0u; });
    VertexBuffer* vb = nullptr;
    dev->create_vertex_buffer(64, 0, FVF_TL, D3DPOOL_MANAGED, &vb);
    // unique_ptr::reset destroys the device itself and is not a device reset. From here on, t and
    // vb outlive it.
    dev.reset();
    // Writing into them and the last references go without touching the destroyed context
    // (checked under ASan).
    void* data = nullptr;
    ASSERT_EQ(vb->lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
    std::memset(data, 1, 64);
    EXPECT_EQ(vb->unlock(), D3D_OK);
    LockedRect r{};
    ASSERT_EQ(t->lock_rect(0, &r, nullptr, 0), D3D_OK);
    EXPECT_EQ(t->unlock_rect(0), D3D_OK);
    // Each release returns 0, the count left after the last reference.
    EXPECT_EQ(t->release(), 0u);
    EXPECT_EQ(vb->release(), 0u);
}

}  // namespace
}  // namespace gfx::test
