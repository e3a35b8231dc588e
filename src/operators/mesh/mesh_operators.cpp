/*
 * Defines each mesh operator's parameter rows and class record, and its check_inputs and compute.
 * A compute first evaluates its inputs, and each evaluation leaves its result in the current mesh.
 * It then reads its packed record with params and changes current_mesh() through a mesh routine.
 * Add collects several inputs by moving each result out with mesh_take before the next one is
 * evaluated. Storage keeps its mesh in the stored member across computes and re-evaluates its
 * input only when its block is flagged changed.
 */
#include "operators/mesh/mesh_operators.h"

#include "document/evaluate.h"
#include "document/linking.h"
#include "operators/mesh/mesh_generators.h"
#include "operators/mesh/mesh_modifiers.h"
#include "operators/texture/texture_image.h"

#include <cstddef>
#include <cstring>

namespace {

// Topology values go into PlaneParams::mode, which compute masks with 0x3F before passing it to
// mesh_plane.
const ChoiceItem plane_topology[] = {
    {0, "Plane"}, {1, "Tube X"}, {2, "Tube Y"}, {3, "Torus"}, {14, "Sphere X"}, {49, "Sphere Y"},
    {6, "Hemisphere X0"}, {10, "Hemisphere X1"}, {17, "Hemisphere Y0"}, {33, "Hemisphere Y1"},
    {4, "Fan X0"}, {8, "Fan X1"}, {16, "Fan Y0"}, {32, "Fan Y1"}, {0, nullptr},
};
// Weighted stores 1 in the weight byte; MeshTransformOperator::compute tests only the byte's low
// four bits.
const ChoiceItem transform_weight[] = {{0, "Off"}, {1, "Weighted"}, {0, nullptr}};
const ChoiceItem cylinder_top[] = {{0, "Off"}, {1, "On"}, {0, nullptr}};
// Each cylinder choice owns one bit (1, 2, 4, 8, 16, 32, equal to its row's mask), so the six rows
// combine in CylinderParams::mode; the hidden Mode value 0x2F is Top, Bottom, Sides and Flat UV
// set, with Smooth and Side align clear.
const ChoiceItem cylinder_bottom[] = {{0, "Off"}, {2, "On"}, {0, nullptr}};
const ChoiceItem cylinder_sides[] = {{0, "Off"}, {4, "On"}, {0, nullptr}};
const ChoiceItem cylinder_smooth[] = {{0, "No"}, {8, "Yes"}, {0, nullptr}};
const ChoiceItem cylinder_side_align[] = {{0, "No"}, {16, "Yes"}, {0, nullptr}};
const ChoiceItem cylinder_flat_uv[] = {{0, "No"}, {32, "Yes"}, {0, nullptr}};

ParamDescriptor plane_rows[] = {
    row_header("Plane"),
    row_byte("Tesselate", "xy", 8),
    row_choice("Topology", plane_topology, 0x3F),
    row_hidden("Mode", 0),
    row_end(),
};
// Type code, rows and the size of the packed runtime record: 3 bytes here, two tesselation bytes
// and the mode.
OperatorClass plane_class{0x30301, 0, plane_rows, sizeof(PlaneParams)};

ParamDescriptor displace_rows[] = {
    row_header("Displace"),
    row_float("Strength", nullptr, F16_ONE),
    row_end(),
};
OperatorClass displace_class{0x30302, 0, displace_rows, sizeof(DisplaceParams)};

ParamDescriptor transform_rows[] = {
    row_header("Transform"),
    row_float("Scale", "xyz", F16_ONE),
    row_float("Rotate", "xyz", F16_ZERO),
    row_float("Translate", "xyz", F16_ZERO),
    row_choice("Weight", transform_weight, 0x0F),
    row_hidden("Weight", 0),
    row_end(),
};
OperatorClass transform_class{0x30303, 0, transform_rows, sizeof(MeshTransformParams)};

ParamDescriptor bend_rows[] = {
    row_header("Bend"),
    row_float("Range", nullptr, F16_ONE),
    row_float("Angle", nullptr, F16_ONE),
    row_end(),
};
OperatorClass bend_class{0x30304, 0, bend_rows, sizeof(BendParams)};

ParamDescriptor wgt_sphere_rows[] = {
    row_header("WgtSphere"),
    row_float("Center", "xyz", F16_ZERO),
    row_float("Radius", "xyz", F16_ONE),
    row_float("Alpha", nullptr, F16_ONE),
    row_float("Gamma", nullptr, F16_ONE),
    row_end(),
};
OperatorClass wgt_sphere_class{0x30305, 0, wgt_sphere_rows, sizeof(WgtSphereParams)};

ParamDescriptor wgt_dir_rows[] = {
    row_header("WgtDir"),
    row_float("Start", "xyz", F16_ZERO),
    row_float("End", "xyz", F16_ZERO),
    row_float("Alpha", nullptr, F16_ONE),
    row_float("Gamma", nullptr, F16_ONE),
    row_end(),
};
OperatorClass wgt_dir_class{0x30306, 0, wgt_dir_rows, sizeof(WgtDirParams)};

ParamDescriptor smooth_rows[] = {
    row_header("Smooth"),
    row_float("Smooth", nullptr, F16_ONE),
    row_end(),
};
OperatorClass smooth_class{0x30307, 0, smooth_rows, sizeof(SmoothParams)};

ParamDescriptor cylinder_rows[] = {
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
OperatorClass cylinder_class{0x30308, 0, cylinder_rows, sizeof(CylinderParams)};

ParamDescriptor add_rows[] = {
    row_header("Add"),
    row_end(),
};
// Add has no parameters, so no record size is given.
OperatorClass add_class{0x30309, 0, add_rows};

ParamDescriptor multiply_rows[] = {
    row_header("Multiply"),
    row_float("Scale", "xyz", F16_ONE),
    row_float("Rotate", "xyz", F16_ZERO),
    row_float("Translate", "xyz", F16_ZERO),
    row_byte("Count", nullptr, 1),
    row_end(),
};
OperatorClass multiply_class{0x3030A, 0, multiply_rows, sizeof(MeshMultiplyParams)};

ParamDescriptor storage_rows[] = {
    row_header("Storage"),
    row_end(),
};
OperatorClass storage_class{0x3030B, 0, storage_rows};

// Evaluates input i, which leaves its mesh in the current mesh.
void evaluate_input(ParameterBlock& block, int i) {
    // An index past input_count, or an empty input slot, is skipped and leaves the current mesh as
    // it was.
    if (i < block.input_count && block.inputs[i]) evaluate(*block.inputs[i]);
}

// The matrix of a record that starts with Scale, Rotate and Translate.
template <typename Params>
Matrix srt_matrix(const ParameterBlock& block) {
    // The record's first nine floats are scale, rotate and translate in that order: the assertion
    // keeps scale at byte 0 and translate at byte 24, so rotate sits at 12 and the 36 copied bytes
    // cover exactly these three.
    static_assert(offsetof(Params, scale) == 0 && offsetof(Params, translate) == 24);
    float srt[9];
    std::memcpy(srt, block.data, sizeof srt);
    return matrix_from_srt(srt);
}

template <typename Params>
void read_xyz(const Params& p, size_t offset, float out[3]) {
    // Copies three floats starting offset bytes into the record, so the packed field needs no
    // float alignment.
    std::memcpy(out, reinterpret_cast<const uint8_t*>(&p) + offset, 3 * sizeof(float));
}

// Displace samples its texture at this size, whatever the current image size was.
constexpr int kDisplaceImageSide = 256;

}  // namespace

PlaneOperator::PlaneOperator() : Operator(plane_class) {}
bool PlaneOperator::check_inputs() { return no_inputs(*this); }
void PlaneOperator::compute() {
    const PlaneParams& p = params<PlaneParams>(block);
    // The xy byte row gives the two tesselation counts, 8 and 8 by default.
    mesh_plane(current_mesh(), p.tesselate[0], p.tesselate[1], p.mode & 0x3F);
}

DisplaceOperator::DisplaceOperator() : Operator(displace_class) {}
bool DisplaceOperator::check_inputs() { return inputs_pair(*this, CAT_MESH, CAT_TEXTURE); }
void DisplaceOperator::compute() {
    evaluate_input(block, 0);
    // Set before input 1 is evaluated, so the texture is produced at the 256 by 256 size that the
    // image view below assumes.
    set_image_size(kDisplaceImageSide, kDisplaceImageSide);
    evaluate_input(block, 1);
    const MeshImageView image{texture_state().current, kDisplaceImageSide, kDisplaceImageSide};
    mesh_displace(current_mesh(), image, params<DisplaceParams>(block).strength);
}

MeshTransformOperator::MeshTransformOperator() : Operator(transform_class) {}
bool MeshTransformOperator::check_inputs() { return inputs_exactly(*this, 1, CAT_MESH); }
void MeshTransformOperator::compute() {
    evaluate_input(block, 0);
    const Matrix m = srt_matrix<MeshTransformParams>(block);
    // Any of the weight byte's low four bits selects the weighted transform; Off (0) takes the
    // plain one.
    if (params<MeshTransformParams>(block).weight & 0x0F)
        mesh_transform_weighted(current_mesh(), m);
    else
        mesh_transform(current_mesh(), m);
}

BendOperator::BendOperator() : Operator(bend_class) {}
bool BendOperator::check_inputs() { return inputs_exactly(*this, 1, CAT_MESH); }
void BendOperator::compute() {
    evaluate_input(block, 0);
    const BendParams& p = params<BendParams>(block);
    mesh_bend(current_mesh(), p.range, p.angle);
}

WgtSphereOperator::WgtSphereOperator() : Operator(wgt_sphere_class) {}
bool WgtSphereOperator::check_inputs() { return inputs_exactly(*this, 1, CAT_MESH); }
void WgtSphereOperator::compute() {
    evaluate_input(block, 0);
    const WgtSphereParams& p = params<WgtSphereParams>(block);
    float center[3], radius[3];
    // Center and radius are copied out of the packed record into float arrays for
    // mesh_weight_sphere.
    read_xyz(p, offsetof(WgtSphereParams, center), center);
    read_xyz(p, offsetof(WgtSphereParams, radius), radius);
    mesh_weight_sphere(current_mesh(), center, radius, p.alpha, p.gamma);
}

WgtDirOperator::WgtDirOperator() : Operator(wgt_dir_class) {}
bool WgtDirOperator::check_inputs() { return inputs_exactly(*this, 1, CAT_MESH); }
// Only evaluates its input, so the input's mesh stays the current mesh; Start, End, Alpha and
// Gamma are not read here.
void WgtDirOperator::compute() { evaluate_input(block, 0); }

SmoothOperator::SmoothOperator() : Operator(smooth_class) {}
bool SmoothOperator::check_inputs() { return inputs_exactly(*this, 1, CAT_MESH); }
void SmoothOperator::compute() {
    evaluate_input(block, 0);
    mesh_smooth(current_mesh(), params<SmoothParams>(block).smooth);
}

CylinderOperator::CylinderOperator() : Operator(cylinder_class) {}
bool CylinderOperator::check_inputs() { return no_inputs(*this); }
void CylinderOperator::compute() {
    const CylinderParams& p = params<CylinderParams>(block);
    mesh_cylinder(current_mesh(), p.tess_r, p.tess_h, p.mode);
}

MeshAddOperator::MeshAddOperator() : Operator(add_class) {}
bool MeshAddOperator::check_inputs() { return inputs_all(*this, CAT_MESH); }
void MeshAddOperator::compute() {
    // records holds each input's mesh until all inputs are evaluated, because every evaluation
    // leaves its result in the one current mesh.
    Mesh records[kMaxInputs];
    // input_count is capped at kMaxInputs, so records is never indexed past its end.
    const int n = block.input_count < kMaxInputs ? block.input_count : kMaxInputs;
    for (int i = 0; i < n; ++i) {
        evaluate_input(block, i);
        mesh_take(records[i]);
    }
    mesh_concat(std::span<const Mesh>(records, size_t(n)));
}

MeshMultiplyOperator::MeshMultiplyOperator() : Operator(multiply_class) {}
bool MeshMultiplyOperator::check_inputs() { return inputs_exactly(*this, 1, CAT_MESH); }
void MeshMultiplyOperator::compute() {
    const int count = params<MeshMultiplyParams>(block).count;
    // A count of 0 skips evaluating the input, but mesh_multiply is still called with that count.
    if (count > 0) evaluate_input(block, 0);
    mesh_multiply(current_mesh(), srt_matrix<MeshMultiplyParams>(block), count);
}

StorageOperator::StorageOperator() : Operator(storage_class) {}
bool StorageOperator::check_inputs() { return inputs_exactly(*this, 1, CAT_MESH); }
void StorageOperator::compute() {
    // The input is evaluated and its mesh taken into stored only when the block is flagged
    // changed; otherwise the mesh from an earlier compute is reused.
    if (block.flags & BLOCK_CHANGED) {
        evaluate_input(block, 0);
        mesh_take(stored);
    }
    // Every compute, changed or not, hands the stored mesh to mesh_concat as a one-element span.
    mesh_concat(std::span<const Mesh>(&stored, 1));
}
