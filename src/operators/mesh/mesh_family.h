// The mesh types' rows, declared once: the registry lists them all (operators/registry.h);
// the small player selects those its export uses at compile time (operators/family_rows.h).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "document/evaluate.h"
#include "operators/mesh/mesh_generators.h"
#include "operators/mesh/mesh_modifiers.h"
#include "operators/mesh/mesh_operators.h"
#include "operators/texture/texture_image.h"

namespace mesh_family {

// Each choice list ends with a row whose name is null.
inline constexpr ChoiceItem plane_topology[] = {
    {0, "Plane"}, {1, "Tube X"}, {2, "Tube Y"}, {3, "Torus"}, {14, "Sphere X"}, {49, "Sphere Y"},
    {6, "Hemisphere X0"}, {10, "Hemisphere X1"}, {17, "Hemisphere Y0"}, {33, "Hemisphere Y1"},
    {4, "Fan X0"}, {8, "Fan X1"}, {16, "Fan Y0"}, {32, "Fan Y1"}, {0, nullptr},
};
inline constexpr ChoiceItem transform_weight[] = {{0, "Off"}, {1, "Weighted"}, {0, nullptr}};
inline constexpr ChoiceItem cylinder_top[] = {{0, "Off"}, {1, "On"}, {0, nullptr}};
// Each On value is a different bit, equal to its row's mask, so the six choices can share the one
// Mode value that cylinder() passes on. The hidden default 0x2F has the Top, Bottom, Sides, Smooth
// and Flat UV bits set.
inline constexpr ChoiceItem cylinder_bottom[] = {{0, "Off"}, {2, "On"}, {0, nullptr}};
inline constexpr ChoiceItem cylinder_sides[] = {{0, "Off"}, {4, "On"}, {0, nullptr}};
inline constexpr ChoiceItem cylinder_smooth[] = {{0, "No"}, {8, "Yes"}, {0, nullptr}};
inline constexpr ChoiceItem cylinder_side_align[] = {{0, "No"}, {16, "Yes"}, {0, nullptr}};
inline constexpr ChoiceItem cylinder_flat_uv[] = {{0, "No"}, {32, "Yes"}, {0, nullptr}};

inline constexpr ParamDescriptor plane_rows[] = {
    row_header("Plane"),
    row_byte("Tesselate", "xy", 8),
    row_choice("Topology", plane_topology, 0x3F),
    row_hidden("Mode", 0),
    row_end(),
};

inline constexpr ParamDescriptor displace_rows[] = {
    row_header("Displace"),
    row_float("Strength", nullptr, F16_ONE),
    row_end(),
};

inline constexpr ParamDescriptor transform_rows[] = {
    row_header("Transform"),
    row_float("Scale", "xyz", F16_ONE),
    row_float("Rotate", "xyz", F16_ZERO),
    row_float("Translate", "xyz", F16_ZERO),
    row_choice("Weight", transform_weight, 0x0F),
    row_hidden("Weight", 0),
    row_end(),
};

inline constexpr ParamDescriptor bend_rows[] = {
    row_header("Bend"),
    row_float("Range", nullptr, F16_ONE),
    row_float("Angle", nullptr, F16_ONE),
    row_end(),
};

inline constexpr ParamDescriptor wgt_sphere_rows[] = {
    row_header("WgtSphere"),
    row_float("Center", "xyz", F16_ZERO),
    row_float("Radius", "xyz", F16_ONE),
    row_float("Alpha", nullptr, F16_ONE),
    row_float("Gamma", nullptr, F16_ONE),
    row_end(),
};

inline constexpr ParamDescriptor wgt_dir_rows[] = {
    row_header("WgtDir"),
    row_float("Start", "xyz", F16_ZERO),
    row_float("End", "xyz", F16_ZERO),
    row_float("Alpha", nullptr, F16_ONE),
    row_float("Gamma", nullptr, F16_ONE),
    row_end(),
};

inline constexpr ParamDescriptor smooth_rows[] = {
    row_header("Smooth"),
    row_float("Smooth", nullptr, F16_ONE),
    row_end(),
};

inline constexpr ParamDescriptor cylinder_rows[] = {
    row_header("Cylinder"),
    row_byte("Tess R", nullptr, 16),
    row_byte("Tess H", nullptr, 1),
    row_choice("Top", cylinder_top, 0x01),
    row_choice("Bottom", cylinder_bottom, 0x02),
    row_choice("Sides", cylinder_sides, 0x04),
    row_choice("Smooth", cylinder_smooth, 0x08),
    row_choice("Side align", cylinder_side_align, 0x10),
    row_choice("Flat UV", cylinder_flat_uv, 0x20),
    row_hidden("Mode", 0x2F),
    row_end(),
};

inline constexpr ParamDescriptor add_rows[] = {
    row_header("Add"),
    row_end(),
};

inline constexpr ParamDescriptor multiply_rows[] = {
    row_header("Multiply"),
    row_float("Scale", "xyz", F16_ONE),
    row_float("Rotate", "xyz", F16_ZERO),
    row_float("Translate", "xyz", F16_ZERO),
    row_byte("Count", nullptr, 1),
    row_end(),
};

inline constexpr ParamDescriptor storage_rows[] = {
    row_header("Storage"),
    row_end(),
};

// Evaluates input i, which leaves its mesh in the current mesh.
inline void evaluate_input(ParameterBlock& block, int i) {
    // A missing or null input does nothing and leaves the current mesh as it was.
    if (i < block.input_count && block.inputs[i]) evaluate(*block.inputs[i]);
}

// The matrix of a record that starts with Scale, Rotate and Translate.
template <typename Params>
Matrix srt_matrix(const ParameterBlock& block) {
    // Scale at byte 0 and Translate at byte 24 (six floats on) pin the nine floats at block.data
    // to scale, rotate and translate, in the order matrix_from_srt reads them.
    static_assert(offsetof(Params, scale) == 0 && offsetof(Params, translate) == 24);
    float srt[9];
    std::memcpy(srt, block.data, sizeof srt);
    return matrix_from_srt(srt);
}

template <typename Params>
inline void read_xyz(const Params& p, size_t offset, float out[3]) {
    // Copies three floats starting offset bytes into the record, such as the x, y and z of center.
    std::memcpy(out, reinterpret_cast<const uint8_t*>(&p) + offset, 3 * sizeof(float));
}

// Displace samples its texture at this size, whatever the current image size was.
inline constexpr int kDisplaceImageSide = 256;

inline void plane(ParameterBlock& block) {
    const PlaneParams& p = params<PlaneParams>(block);
    // Only the low six bits of Mode reach the generator.
    mesh_plane(current_mesh(), p.tesselate[0], p.tesselate[1], p.mode & 0x3F);
}

inline void displace(ParameterBlock& block) {
    evaluate_input(block, 0);
    // The size is set between the two inputs: the mesh input runs first, then the texture input,
    // so the image in texture_state matches the 256 by 256 view built below.
    set_image_size(kDisplaceImageSide, kDisplaceImageSide);
    evaluate_input(block, 1);
    const MeshImageView image{texture_state().current, kDisplaceImageSide, kDisplaceImageSide};
    mesh_displace(current_mesh(), image, params<DisplaceParams>(block).strength);
}

inline void transform(ParameterBlock& block) {
    evaluate_input(block, 0);
    const Matrix m = srt_matrix<MeshTransformParams>(block);
    // Any of the low four bits of Weight selects the weighted transform.
    if (params<MeshTransformParams>(block).weight & 0x0F)
        mesh_transform_weighted(current_mesh(), m);
    else
        mesh_transform(current_mesh(), m);
}

inline void bend(ParameterBlock& block) {
    evaluate_input(block, 0);
    const BendParams& p = params<BendParams>(block);
    mesh_bend(current_mesh(), p.range, p.angle);
}

inline void weight_sphere(ParameterBlock& block) {
    evaluate_input(block, 0);
    const WgtSphereParams& p = params<WgtSphereParams>(block);
    float center[3], radius[3];
    read_xyz(p, offsetof(WgtSphereParams, center), center);
    read_xyz(p, offsetof(WgtSphereParams, radius), radius);
    mesh_weight_sphere(current_mesh(), center, radius, p.alpha, p.gamma);
}

inline void weight_dir(ParameterBlock& block) { evaluate_input(block, 0); }

inline void smooth(ParameterBlock& block) {
    evaluate_input(block, 0);
    mesh_smooth(current_mesh(), params<SmoothParams>(block).smooth);
}

inline void cylinder(ParameterBlock& block) {
    const CylinderParams& p = params<CylinderParams>(block);
    mesh_cylinder(current_mesh(), p.tess_r, p.tess_h, p.mode);
}

inline void add(ParameterBlock& block) {
    MeshState& state = mesh_state();
    // Input counts outside 0 to kMaxInputs are clamped.
    const size_t n = size_t(std::clamp(block.input_count, 0, kMaxInputs));
    const size_t base = state.records_used;
    // records only grows, so its slots keep their meshes' memory for later evaluations.
    if (state.records.size() < base + n) state.records.resize(base + n);
    // The slots are claimed before the inputs run, so a nested Add stacks its records after these:
    // with base 0 and three inputs, an Add among them starts at 3.
    state.records_used = base + n;
    // Copies, not takes: each record keeps memory of its input's size and the current mesh
    // its own (taking would pass the blocks round, each growing to the sum). An input that
    // is an Add may grow records, so the record is looked up after the evaluation.
    for (size_t i = 0; i < n; ++i) {
        evaluate_input(block, int(i));
        // Concatenating one mesh copies it into the record, reusing the record's memory when it is
        // large enough.
        mesh_concat(std::span<const Mesh>(&current_mesh(), 1), state.records[base + i]);
    }
    // The result replaces the current mesh; an input without geometry ends it early, leaving the
    // counts so far and no arrays.
    mesh_concat(std::span<const Mesh>(state.records.data() + base, n));
    // The slots are released on return, so a following Add at this depth reuses the same ones.
    state.records_used = base;
}

inline void multiply(ParameterBlock& block) {
    const int count = params<MeshMultiplyParams>(block).count;
    // With a Count of 0 or less, the input is not evaluated.
    if (count > 0) evaluate_input(block, 0);
    mesh_multiply(current_mesh(), srt_matrix<MeshMultiplyParams>(block), count);
}

// Storage keeps the input's mesh as last computed; freed with the operator.
struct StoredMesh : OperatorExtra {
    Mesh mesh;
};
inline OperatorExtra* make_stored_mesh() { return new StoredMesh; }

inline void storage(ParameterBlock& block) {
    // The cast relies on extra being the StoredMesh that make_stored_mesh created for this type.
    Mesh& stored = static_cast<StoredMesh&>(*block.op.extra).mesh;
    // The input is re-evaluated only for a block flagged as changed; otherwise the stored mesh is
    // used as it is.
    if (block.flags & BLOCK_CHANGED) {
        evaluate_input(block, 0);
        // Moves the current mesh's arrays into stored; the current mesh keeps its counts but has
        // no arrays until the copy below.
        mesh_take(stored);
    }
    // The mesh is copied back, not moved: later operators change the current mesh in place, and
    // stored must survive them for the next evaluation.
    mesh_concat(std::span<const Mesh>(&stored, 1));
}

// Each row ties a type code, name, input rule and evaluation function to its parameter rows and
// record type, and family_rows picks rows by these codes. Plane and Cylinder take no input and
// build a mesh. Displace's rule pairs a mesh with a texture, which are its inputs 0 and 1. Storage
// also passes make_stored_mesh, so each operator gets its own StoredMesh.
inline constexpr OperatorType types[] = {
    operator_type<plane_rows, PlaneParams>(0x30301, "Plane - P", 2, rule_none(), plane),
    operator_type<displace_rows, DisplaceParams>(0x30302, "Displace - D", 2, rule_pair(CAT_MESH, CAT_TEXTURE),
                                                 displace),
    operator_type<transform_rows, MeshTransformParams>(0x30303, "Transform - T", 2, rule_exactly(1, CAT_MESH),
                                                       transform),
    operator_type<bend_rows, BendParams>(0x30304, "Bend - B", 2, rule_exactly(1, CAT_MESH), bend),
    operator_type<wgt_sphere_rows, WgtSphereParams>(0x30305, "WgtSphere - W", 2, rule_exactly(1, CAT_MESH),
                                                    weight_sphere),
    operator_type<wgt_dir_rows, WgtDirParams>(0x30306, nullptr, kMenuNone, rule_exactly(1, CAT_MESH), weight_dir),
    operator_type<smooth_rows, SmoothParams>(0x30307, "Smooth - S", 2, rule_exactly(1, CAT_MESH), smooth),
    operator_type<cylinder_rows, CylinderParams>(0x30308, "Cylinder - C", 2, rule_none(), cylinder),
    operator_type<add_rows>(0x30309, "Add - A", 2, rule_all(CAT_MESH), add),
    operator_type<multiply_rows, MeshMultiplyParams>(0x3030A, "Multiply - M", 2, rule_exactly(1, CAT_MESH),
                                                     multiply),
    operator_type<storage_rows>(0x3030B, "Storage - R", 2, rule_exactly(1, CAT_MESH), storage, 0, make_stored_mesh),
};

}  // namespace mesh_family
