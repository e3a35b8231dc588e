/*
 * Builds the plane and cylinder primitives into a Mesh. Each public generator clamps its counts
 * and sizes the mesh once with mesh_allocate from exact vertex and triangle totals. Helpers then
 * fill positions, texture coordinates, remap and triangle indices in place. Every written vertex
 * starts as its own representative; the plane then points border vertices at lower-index ones, and
 * a smooth ring points its closing vertex at its first, so coincident vertices share one
 * representative. The cylinder passes a running vertex index and triangle pointer through top cap,
 * bottom cap and sides in that order, so the totals counted beforehand must match what each part
 * writes.
 */
#include "operators/mesh/mesh_generators.h"

#include <cmath>
#include <numbers>

namespace {

void plane_vertices(Mesh& m, int cx, int cy) {
    // Row 0's texture coordinates are worked out once; later rows take u from them.
    float* t = m.uvs.get();
    for (int k = 0; k <= cx; ++k) t[2 * k] = float(k) / float(cx);
    const float* column = t;
    float* p = m.positions.get();
    for (int j = 0; j <= cy; ++j) {
        const float v = float(j) / float(cy);
        // Vertex index is j·(cx + 1) + k, the layout that plane_merge and plane_triangles both
        // assume.
        for (int k = 0; k <= cx; ++k, p += 3, t += 2) {
            const float u = column[2 * k];
            p[0] = u, p[1] = v, p[2] = 0.0f;
            t[0] = u, t[1] = v;
        }
    }
    // Identity remap: every vertex is its own representative until plane_merge redirects borders.
    for (int32_t i = 0; i < m.vertex_count; ++i) m.remap[i] = i;
}

void plane_merge(Mesh& m, int cx, int cy, int topology) {
    // last is the index of the top row's first vertex; with cx = 2 and cy = 3 a row holds 3
    // vertices and last = 9.
    const int32_t row = cx + 1, last = cy * row;
    int32_t* r = m.remap.get();
    if (topology & kTubeY)
        for (int k = 0; k <= cx; ++k) r[last + k] = k;
    if (topology & kTubeX)
        for (int j = 0; j <= cy; ++j) r[j * row + cx] = j * row;
    if ((topology & kTubeX) && (topology & kTubeY)) r[last + cx] = 0;
    // Each fan collapses a whole border onto one vertex: Y0 onto 0, Y1 onto last, X0 onto 0, X1
    // onto cx.
    if (topology & kFanY0)
        for (int k = 0; k <= cx; ++k) r[k] = 0;
    if (topology & kFanY1)
        for (int k = 0; k <= cx; ++k) r[last + k] = last;
    if (topology & kFanX0)
        for (int j = 0; j <= cy; ++j) r[j * row] = 0;
    if (topology & kFanX1)
        for (int j = 0; j <= cy; ++j) r[j * row + cx] = cx;
    // Every merge points to a lower or equal index, so one ascending pass resolves chains
    // that bit combinations outside the choice list can leave (Tube X with Fan X0).
    for (int32_t i = 0; i < m.vertex_count; ++i) r[i] = r[r[i]];
}

void plane_triangles(Mesh& m, int cx, int cy) {
    int32_t* t = m.triangles.get();
    const int32_t row = cx + 1;
    for (int j = 0; j < cy; ++j)
        for (int k = 0; k < cx; ++k) {
            // Each cell gives two triangles with the same winding; the indices stay unmerged and
            // the remap carries the merges.
            const int32_t v00 = j * row + k, v10 = v00 + 1, v01 = v00 + row, v11 = v01 + 1;
            *t++ = v00, *t++ = v10, *t++ = v01;
            *t++ = v10, *t++ = v11, *t++ = v01;
        }
}

void set_vertex(Mesh& m, int32_t i, float x, float y, float z, float u, float v) {
    m.positions[3 * i] = x;
    m.positions[3 * i + 1] = y;
    m.positions[3 * i + 2] = z;
    m.uvs[2 * i] = u;
    m.uvs[2 * i + 1] = v;
    m.remap[i] = i;
}

// The copy gets its own remap entry, so the normal passes sum its triangles apart from those of
// the vertex it copies, which gives a hard edge.
void copy_vertex(Mesh& m, int32_t to, int32_t from) {
    for (int k = 0; k < 3; ++k) m.positions[3 * to + k] = m.positions[3 * from + k];
    m.uvs[2 * to] = m.uvs[2 * from];
    m.uvs[2 * to + 1] = m.uvs[2 * from + 1];
    m.remap[to] = to;
}

int32_t ring_size(int segments, int flags) {
    return (flags & kCylSmooth) ? segments + 1 : 2 * segments;
}

// A cap: centre vertex and a smooth planar ring; fan triangles facing outwards.
void cylinder_cap(Mesh& m, int32_t& vertex, int32_t*& tri, float y, int n, int flags, bool top) {
    // Forcing Smooth and FlatUv gives n + 1 ring vertices, the last merged into the first, so a
    // cap uses the n + 2 vertices mesh_cylinder counts. SideAlign passes through, so the cap
    // outline matches the sides.
    const int32_t centre = vertex;
    set_vertex(m, centre, 0.0f, y, 0.0f, 0.5f, 0.5f);
    const int32_t ring = centre + 1;
    vertex = ring + mesh_ring(m, ring, y, 0.0f, n, flags | kCylSmooth | kCylFlatUv);
    // The top fans centre, i, i + 1 and the bottom the reverse, so the two caps wind oppositely.
    for (int i = 0; i < n; ++i) {
        *tri++ = centre;
        *tri++ = ring + (top ? i : i + 1);
        *tri++ = ring + (top ? i + 1 : i);
    }
}

void cylinder_sides(Mesh& m, int32_t vertex, int32_t* tri, int n, int h, int flags) {
    // Only Smooth and SideAlign reach the side rings; FlatUv applies to the caps alone.
    const int ring_flags = flags & (kCylSmooth | kCylSideAlign);
    const int32_t stride = ring_size(n, ring_flags), step = (flags & kCylSmooth) ? 1 : 2;
    // h + 1 rings run from y = 1 down to −1 with v from 0 to 1; h = 2 gives y 1, 0, −1 and v 0,
    // 0.5, 1.
    for (int i = 0; i <= h; ++i)
        mesh_ring(m, vertex + i * stride, 1.0f - 2.0f * float(i) / float(h), float(i) / float(h), n,
                  ring_flags);
    for (int i = 0; i < h; ++i)
        for (int s = 0; s < n; ++s) {
            // Segment s starts at a; without Smooth each segment owns a pair of vertices, hence
            // step 2. b is the same vertex one ring lower.
            const int32_t a = vertex + i * stride + s * step, b = a + stride;
            *tri++ = a, *tri++ = b, *tri++ = a + 1;
            *tri++ = a + 1, *tri++ = b, *tri++ = b + 1;
        }
}

}  // namespace

void mesh_plane(Mesh& out, int cells_x, int cells_y, int topology) {
    // Counts below 1 become 1, and the products are taken in 64 bits. cx = 2 and cy = 1 give 6
    // vertices and 4 triangles.
    const int cx = cells_x < 1 ? 1 : cells_x, cy = cells_y < 1 ? 1 : cells_y;
    if (!mesh_allocate(out, int64_t(cx + 1) * (cy + 1), 2 * int64_t(cx) * cy)) return;
    plane_vertices(out, cx, cy);
    // Merging must follow plane_vertices, which resets every remap entry to identity.
    plane_merge(out, cx, cy, topology);
    plane_triangles(out, cx, cy);
}

int32_t mesh_ring(Mesh& m, int32_t first, float y, float v, int segments, int flags) {
    const bool align = flags & kCylSideAlign;
    // SideAlign turns the ring by half a segment and widens it to 1/cos(π/segments), which puts
    // the edge midpoints on the unit circle. With 4 segments the corners sit at 45° with radius
    // √2, and the sides lie on x = ±1 and z = ±1.
    const double f0 = align ? 0.5 / segments : 0.0;
    const float radius = align ? float(1.0 / std::cos(std::numbers::pi / segments)) : 1.0f;
    int32_t at = first;
    for (int i = 0; i <= segments; ++i) {
        // Without Smooth each inner corner is written twice, first as a copy of the previous one.
        // The segments + 1 angles plus segments − 1 copies make 2·segments vertices.
        if (!(flags & kCylSmooth) && i >= 2) {
            copy_vertex(m, at, at - 1);
            ++at;
        }
        const double f = f0 + double(i) / segments;
        const float x = radius * float(std::cos(2.0 * std::numbers::pi * f));
        const float z = radius * float(std::sin(2.0 * std::numbers::pi * f));
        // FlatUv maps the unit circle into the [0,1]² square; otherwise u is the fraction of the
        // turn.
        if (flags & kCylFlatUv)
            set_vertex(m, at, x, y, z, (x + 1.0f) / 2.0f, (z + 1.0f) / 2.0f);
        else
            set_vertex(m, at, x, y, z, float(f), v);
        ++at;
    }
    // The closing vertex lies at the first one's angle plus a full turn; it keeps u near 1 for the
    // texture but merges into the first for the normals.
    if (flags & kCylSmooth) m.remap[at - 1] = first;
    return at - first;
}

void mesh_cylinder(Mesh& out, int segments, int rings, int flags) {
    const int n = segments < 3 ? 3 : segments, h = rings < 1 ? 1 : rings;
    // A mode with none of Top, Bottom and Sides builds all three.
    if (!(flags & (kCylTop | kCylBottom | kCylSides))) flags |= kCylTop | kCylBottom | kCylSides;
    int64_t vertices = 0, triangles = 0;
    for (int cap : {kCylTop, kCylBottom})
        if (flags & cap) vertices += n + 2, triangles += n;
    if (flags & kCylSides) {
        vertices += int64_t(ring_size(n, flags)) * (h + 1);
        triangles += 2 * int64_t(n) * h;
    }
    // If allocation fails, nothing is written.
    if (!mesh_allocate(out, vertices, triangles)) return;
    int32_t vertex = 0;
    int32_t* tri = out.triangles.get();
    if (flags & kCylTop) cylinder_cap(out, vertex, tri, 1.0f, n, flags, true);
    if (flags & kCylBottom) cylinder_cap(out, vertex, tri, -1.0f, n, flags, false);
    if (flags & kCylSides) cylinder_sides(out, vertex, tri, n, h, flags);
}
