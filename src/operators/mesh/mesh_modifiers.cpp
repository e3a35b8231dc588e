/*
 * Applies deformations and derived data to a Mesh in place. The geometric modifiers change only
 * vertices whose remap entry names themselves, so merged vertices follow their representative
 * without being moved twice. Afterwards they drop the normals, which no longer fit, except
 * Displace, which builds the normals first and reads them. Smooth and Multiply borrow buffers from
 * mesh_state, whose contents each call overwrites. Weight Sphere fills the weights that Transform
 * Weighted later reads.
 */
#include "operators/mesh/mesh_modifiers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

namespace {

float blue(const MeshImageView& img, int x, int y) {
    // The pixel's low byte, the channel the header names blue.
    return float(img.pixels[size_t(y) * size_t(img.width) + size_t(x)] & 0xFFu);
}

// Bilinear blue at pixel coordinates (x, y), wrapped to the image.
float sample_blue(const MeshImageView& img, float x, float y) {
    const float fx = std::floor(x), fy = std::floor(y);
    const float ax = x - fx, ay = y - fy;
    // Masking with size − 1 wraps only because Displace accepts power-of-two sizes. It also wraps
    // negatives: x = −0.5 on a 256-wide image gives x0 = 255 and x1 = 0.
    const int x0 = int(int64_t(fx) & (img.width - 1)), y0 = int(int64_t(fy) & (img.height - 1));
    const int x1 = (x0 + 1) & (img.width - 1), y1 = (y0 + 1) & (img.height - 1);
    const float top = blue(img, x0, y0) + ax * (blue(img, x1, y0) - blue(img, x0, y0));
    const float bottom = blue(img, x0, y1) + ax * (blue(img, x1, y1) - blue(img, x0, y1));
    return top + ay * (bottom - top);
}

bool power_of_two(int v) { return v > 0 && (v & (v - 1)) == 0; }

// NaN fails the comparison, and the bound keeps the floor values within int64 range for
// sample_blue.
bool finite_coord(float v) { return std::fabs(v) < 1e15f; }

// Moves the positions of the count vertices whose remap names themselves.
void transform_representatives(float* p, const int32_t* remap, int32_t count, const Matrix& m) {
    for (int32_t i = 0; i < count; ++i) {
        if (remap[i] != i) continue;
        const Vec3 q = transform_point({p[3 * i], p[3 * i + 1], p[3 * i + 2]}, m);
        p[3 * i] = q.x, p[3 * i + 1] = q.y, p[3 * i + 2] = q.z;
    }
}

// Copy k of the input into out's vertices [k·V, (k+1)·V) and triangles [k·T, (k+1)·T):
// its positions are copy k − 1's with the representatives moved by m (copy 0 is the
// input's), its remap entries and triangle indices are offset by k·V.
void multiply_copy(const Mesh& in, Mesh& out, int k, const Matrix& m) {
    const int64_t v = in.vertex_count, t = in.triangle_count, vbase = k * v;
    // Copies are built in ascending k, so copy k starts from copy k − 1 already written in out; m
    // is thus applied k times in all.
    float* p = &out.positions[3 * vbase];
    std::memcpy(p, k == 0 ? in.positions.get() : p - 3 * v, sizeof(float) * 3 * size_t(v));
    if (k > 0) transform_representatives(p, in.remap.get(), in.vertex_count, m);
    std::memcpy(&out.uvs[2 * vbase], in.uvs.get(), sizeof(float) * 2 * size_t(v));
    int32_t* remap = &out.remap[vbase];
    for (int64_t i = 0; i < v; ++i) remap[i] = in.remap[i] + int32_t(vbase);
    int32_t* tri = &out.triangles[3 * k * t];
    for (int64_t i = 0; i < 3 * t; ++i) tri[i] = in.triangles[i] + int32_t(vbase);
}

}  // namespace

void mesh_displace(Mesh& mesh, const MeshImageView& image, float strength) {
    if (!mesh.positions || !mesh.remap || !mesh.uvs) return;
    if (!image.pixels || !power_of_two(image.width) || !power_of_two(image.height)) return;
    // Normals are built before any position moves, and nothing moves if they could not be
    // allocated.
    mesh_normals(mesh);
    if (!mesh.normals) return;
    float* p = mesh.positions.get();
    const float* n = mesh.normals.get();
    for (int32_t j = 0; j < mesh.vertex_count; ++j) {
        if (mesh.remap[j] != j) continue;
        // Texture coordinates are scaled to 256 pixels per unit whatever the image size. For
        // example, u = 0.5 is pixel 128, which wraps to column 0 on a 64-wide image.
        const float u = mesh.uvs[2 * j] * 256.0f, v = mesh.uvs[2 * j + 1] * 256.0f;
        if (!finite_coord(u) || !finite_coord(v)) continue;
        // The displacement runs from 0 at blue 0 to strength at blue 255.
        const float d = strength * (sample_blue(image, u, v) / 255.0f);
        for (int k = 0; k < 3; ++k) p[3 * j + k] += d * n[3 * j + k];
    }
}

void mesh_transform(Mesh& mesh, const Matrix& m) {
    if (!mesh.positions || !mesh.remap) return;
    transform_representatives(mesh.positions.get(), mesh.remap.get(), mesh.vertex_count, m);
    mesh.normals.reset();
}

void mesh_transform_weighted(Mesh& mesh, const Matrix& m) {
    if (!mesh.positions || !mesh.remap || !mesh.weights) return;
    float* p = mesh.positions.get();
    for (int32_t i = 0; i < mesh.vertex_count; ++i) {
        if (mesh.remap[i] != i) continue;
        // Weight 0 leaves the vertex where it is, 1 moves it fully, and 0.5 lands midway between P
        // and P·M.
        const float w = mesh.weights[i];
        const Vec3 q = transform_point({p[3 * i], p[3 * i + 1], p[3 * i + 2]}, m);
        p[3 * i] += w * (q.x - p[3 * i]);
        p[3 * i + 1] += w * (q.y - p[3 * i + 1]);
        p[3 * i + 2] += w * (q.z - p[3 * i + 2]);
    }
    mesh.normals.reset();
}

void mesh_bend(Mesh& mesh, float range, float turns) {
    if (!mesh.positions || !mesh.remap) return;
    // e is the total angle; turns 0.25 gives π/2.
    const float e = 2.0f * std::numbers::pi_v<float> * turns;
    const float ce = std::cos(e), se = std::sin(e);
    // Range 0 wraps nothing: the band is the single height y = 0, left at angle 0.
    const float per_y = range != 0.0f ? e / range : 0.0f;
    float* p = mesh.positions.get();
    for (int32_t i = 0; i < mesh.vertex_count; ++i) {
        if (mesh.remap[i] != i) continue;
        float& y = p[3 * i + 1];
        float& z = p[3 * i + 2];
        if (y > range) {
            const float t = y - range, z0 = z;
            y = ce * t - se * z0;
            z = ce * z0 - se * t;
        } else if (y >= 0.0f) {
            const float a = y * per_y, z0 = z;
            y = -std::sin(a) * z0;
            z = std::cos(a) * z0;
        }
    }
    mesh.normals.reset();
}

void mesh_weight_sphere(Mesh& mesh, const float center[3], const float radius[3], float alpha,
                        float gamma) {
    if (!mesh.positions) return;
    // One weight for every vertex, representative or not; if allocation fails, nothing is written.
    if (!mesh.weights.allocate(size_t(mesh.vertex_count))) return;
    const float* p = mesh.positions.get();
    for (int32_t i = 0; i < mesh.vertex_count; ++i) {
        float d[3];
        // The tiny addend keeps a zero radius from dividing by zero. l is the ellipsoidal
        // distance, 1 on the surface.
        for (int k = 0; k < 3; ++k) d[k] = (p[3 * i + k] - center[k]) / (radius[k] + 1e-6f);
        const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        float w = 0.0f;
        if (l <= 1.0f) {
            float m = 1.0f - l;
            // m = 0 skips pow, where a gamma of 0 or below would give 1 or infinity. Example: l =
            // 0.5, gamma 2 and alpha 1 give w = 0.25.
            if (gamma != 1.0f) m = m == 0.0f ? 0.0f : std::pow(m, gamma);
            w = std::clamp(m * alpha, 0.0f, 1.0f);
        }
        mesh.weights[i] = w;
    }
}

void mesh_smooth(Mesh& mesh, float factor) {
    if (!mesh.positions || !mesh.remap || !mesh.triangles) return;
    const size_t n = size_t(mesh.vertex_count);
    MeshArray<float>& scratch = mesh_state().scratch;
    // The shared scratch holds 3n sums, then n counts, and is zeroed here because other calls
    // leave data in it.
    if (!scratch.allocate(4 * n)) return;
    float* sums = scratch.get();
    float* counts = sums + 3 * n;
    std::memset(sums, 0, sizeof(float) * 4 * n);
    float* p = mesh.positions.get();
    const int32_t* tri = mesh.triangles.get();
    for (int32_t t = 0; t < mesh.triangle_count; ++t, tri += 3) {
        // Corners go through the remap, so merged vertices pool into their representative. Each
        // corner adds the other two and counts 2, so a neighbour sharing two triangles weighs
        // double.
        const int32_t a = mesh.remap[tri[0]], b = mesh.remap[tri[1]], c = mesh.remap[tri[2]];
        const float *pa = &p[3 * a], *pb = &p[3 * b], *pc = &p[3 * c];
        float *sa = &sums[3 * a], *sb = &sums[3 * b], *sc = &sums[3 * c];
        for (int k = 0; k < 3; ++k) {
            sa[k] += pb[k] + pc[k];
            sb[k] += pa[k] + pc[k];
            sc[k] += pa[k] + pb[k];
        }
        counts[a] += 2.0f;
        counts[b] += 2.0f;
        counts[c] += 2.0f;
    }
    // Positions are written only after all sums, so the result does not depend on triangle order.
    // A vertex no triangle names has a zero sum and count; the tiny addend makes its average 0
    // instead of NaN.
    for (size_t i = 0; i < n; ++i) {
        const float div = counts[i] + 1e-24f;
        for (int k = 0; k < 3; ++k) p[3 * i + k] += factor * (sums[3 * i + k] / div - p[3 * i + k]);
    }
    mesh.normals.reset();
}

void mesh_multiply(Mesh& mesh, const Matrix& m, int count) {
    if (count <= 0) {
        mesh_empty(mesh);
        return;
    }
    if (!mesh_has_geometry(mesh)) return;
    // Too many copies empty the mesh rather than truncate it; the products are taken in 64 bits.
    if (int64_t(mesh.vertex_count) * count > kMeshMaxVertices ||
        int64_t(mesh.triangle_count) * count > kMeshMaxTriangles) {
        mesh_empty(mesh);
        return;
    }
    // multiply_copy reads the input while writing the mesh it reallocates, so the input is first
    // copied into the state's own mesh.
    Mesh& in = mesh_state().multiply_input;
    mesh_concat(std::span<const Mesh>(&mesh, 1), in);
    if (!mesh_has_geometry(in) ||
        !mesh_allocate(mesh, int64_t(in.vertex_count) * count, int64_t(in.triangle_count) * count))
        return;
    for (int k = 0; k < count; ++k) multiply_copy(in, mesh, k, m);
}
