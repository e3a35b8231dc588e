// The triangle mesh record shared by the mesh operators, and the current mesh through
// which they hand results to each other: an operator evaluates its input (which fills
// the current mesh) and then changes the current mesh in place.
#pragma once
#include <cstdint>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>
#include <span>

// One array of a mesh: absent (null) or present with the elements its mesh's count needs,
// in memory it keeps once it has it. Dropping the array keeps the memory, and a later
// allocation that fits reuses it, so re-evaluating a mesh of unchanged size allocates
// nothing and touches no new page. Moving swaps: the source is left with the target's
// former memory, absent.
template <typename T>
class MeshArray {
public:
    MeshArray() = default;
    MeshArray(MeshArray&& other) noexcept { swap(other); }
    MeshArray& operator=(MeshArray&& other) noexcept {
        swap(other);
        other.present_ = false;
        return *this;
    }

    T* get() const { return present_ ? data_.get() : nullptr; }
    T& operator[](size_t i) const { return data_[i]; }
    explicit operator bool() const { return present_; }
    // Absent; the memory stays for the next allocation.
    void reset() { present_ = false; }
    // Present with adopted, an array from new[] of a size it does not know (so never reused).
    void reset(T* adopted) {
        data_.reset(adopted);
        capacity_ = 0;
        present_ = adopted != nullptr;
    }
    // Present with room for n elements (contents unset unless the memory is reused); absent
    // and false when memory runs out.
    bool allocate(size_t n) {
        if (n > capacity_ || !data_) {
            data_.reset(new (std::nothrow) T[n ? n : 1]);
            capacity_ = data_ ? n : 0;
        }
        present_ = data_ != nullptr;
        return present_;
    }
    void swap(MeshArray& other) noexcept {
        data_.swap(other.data_);
        std::swap(capacity_, other.capacity_);
        std::swap(present_, other.present_);
    }

private:
    std::unique_ptr<T[]> data_;
    size_t capacity_ = 0;
    bool present_ = false;
};

// Every present array holds exactly its count and is null when absent. remap[i] names the
// representative whose position and normal vertex i shares (remap[r] == r); vertices
// sharing a representative are one surface point with their own texture coordinates.
// Modifiers move representatives only.
struct Mesh {
    MeshArray<float> positions;    // vertex_count * (x, y, z)
    MeshArray<int32_t> remap;      // vertex_count
    MeshArray<int32_t> triangles;  // triangle_count * 3 vertex indices
    MeshArray<float> normals;      // vertex_count * 3, null until computed
    MeshArray<float> uvs;          // vertex_count * (u, v)
    MeshArray<float> weights;      // vertex_count, only after a weighting operator
    int32_t vertex_count = 0;
    int32_t triangle_count = 0;
};

// Largest mesh any operation builds. A result beyond it (deep Multiply chains) becomes an
// empty mesh instead of an allocation the machine cannot hold.
inline constexpr int32_t kMeshMaxVertices = 1 << 24;
inline constexpr int32_t kMeshMaxTriangles = 1 << 25;

// Everything here keeps its memory from one evaluation to the next.
struct MeshState {
    Mesh current;
    MeshArray<float> scratch;   // what the modifiers and the normals' sums work in
    MeshArray<int32_t> spans;   // the corners each block of triangles reaches (normals)
    Mesh multiply_input;        // Multiply's copy of its input
    // Copies of Add's inputs: each Add being evaluated holds records[base, base + inputs)
    // and evaluates its inputs (which may be Adds) with records_used past them.
    std::vector<Mesh> records;
    size_t records_used = 0;
    void reset();
};

MeshState& mesh_state();
inline Mesh& current_mesh() { return mesh_state().current; }

// True when the mesh has every array a consumer needs (positions, remap, uvs, triangles).
bool mesh_has_geometry(const Mesh& mesh);

// Drops every array (keeping their memory); the counts are left as they were.
void mesh_clear(Mesh& mesh);
// Drops every array and sets both counts to 0.
void mesh_empty(Mesh& mesh);

// Replaces the mesh with positions, remap, uvs and triangles of the given counts (contents
// unset), in the mesh's own memory where it is large enough. Returns false and leaves an
// empty mesh when the counts are beyond the limits or memory runs out.
bool mesh_allocate(Mesh& mesh, int64_t vertex_count, int64_t triangle_count);

// Drops target's arrays and moves the current mesh (arrays and counts) into it; the
// current mesh keeps its counts but no arrays (it gets target's former memory).
void mesh_take(Mesh& target, Mesh& source = current_mesh());

// Replaces out with the concatenation of the records, remap entries and triangle indices
// offset by each record's vertex base. Normals and weights are not carried over. A record
// without geometry stops the concatenation: out keeps the counts summed so far and no
// arrays. out must not be one of the records.
void mesh_concat(std::span<const Mesh> records, Mesh& out = current_mesh());
void mesh_concat(std::span<const Mesh* const> records, Mesh& out = current_mesh());

// Vertex normals accumulated on representatives from unnormalised face normals, then
// normalised (zero stays zero). Needs positions, remap and triangles.
void mesh_normals(Mesh& mesh = current_mesh());
