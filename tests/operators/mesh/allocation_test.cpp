// Re-evaluating a mesh chain whose sizes have not changed, and rebuilding its buffers,
// allocates nothing: the arrays, the modifiers' scratch, Multiply's copies, Add's records
// and the device buffers are all reused. This program's allocation functions count the
// allocations made while counting is on.
#include "document/evaluate.h"
#include "document/linking.h"
#include "document/page.h"
#include "operators/mesh/mesh_buffers.h"
#include "operators/mesh/mesh_operators.h"
#include "operators/texture/texture_image.h"
#include "operators/texture/texture_operators.h"
#include "platform/gfx/recording_device.h"
#include "platform/gfx/resource_list.h"
#include "support/put_operator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<size_t> allocations{0};

void* allocate(size_t n) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}

void* allocate_or_throw(size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t n) { return allocate_or_throw(n); }
void* operator new[](size_t n) { return allocate_or_throw(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

struct MeshAllocations : ::testing::Test {
    OperatorPage* page = nullptr;
    gfx::RecordingDevice device;
    gfx::VertexBuffer* vb = nullptr;
    gfx::IndexBuffer* ib = nullptr;
    MeshBufferInfo info;

    void SetUp() override {
        gfx::device_resources().reset();
        page = add_page();
    }
    void TearDown() override {
        counting = false;
        gfx::device_resources_release_all();
        document().reset();
        mesh_state().reset();
    }
    Operator* put(int32_t type, int x, int y, int width = 4) { return put_operator(*page, type, x, y, width); }

    // Evaluates the chain and builds its buffers; the number of allocations made.
    size_t build(Operator* top) {
        allocations = 0;
        counting = true;
        evaluate(top->block);
        const bool built = mesh_build_buffers(device, &vb, &ib, info);
        counting = false;
        EXPECT_TRUE(built);
        return allocations;
    }
};

TEST_F(MeshAllocations, ReevaluatingAnUnchangedChainAllocatesNothing) {
    Operator* plane = put(0x30301, 0, 0);
    put(0x20201, 4, 1);                              // Flat
    put(0x30307, 0, 1);                              // Smooth
    put(0x30302, 0, 2, 8);                           // Displace
    put(0x30305, 0, 3);                              // WgtSphere
    Operator* transform = put(0x30303, 0, 4);        // Transform, weighted
    put(0x30304, 0, 5);                              // Bend
    Operator* multiply = put(0x3030A, 0, 6);
    put(0x30308, 4, 6);                              // Cylinder
    put(0x30309, 0, 7, 8);                           // Add
    Operator* outer = put(0x30309, 0, 8);            // an Add of an Add
    relink_document();
    ASSERT_EQ(outer->state, STATE_VALID);
    params<MeshTransformParams>(transform->block).weight = 1;
    params<MeshMultiplyParams>(multiply->block).count = 3;

    EXPECT_GT(build(outer), 0u);  // the first evaluation sizes every array and buffer
    EXPECT_EQ(info.vertex_count, 3 * 81 + 70);
    EXPECT_EQ(build(outer), 0u);
    EXPECT_EQ(build(outer), 0u);

    params<PlaneParams>(plane->block).tesselate[0] = 30;  // larger: new memory
    EXPECT_GT(build(outer), 0u);
}

}  // namespace
