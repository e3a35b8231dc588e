#include "operators/registry.h"

#include <cstdlib>
#include <cstring>

#include "document/operator_seams.h"
#include "operators/mesh/mesh_operators.h"
#include "operators/scene/engine_operators.h"
#include "operators/scene/material_operators.h"
#include "operators/scene/scene_operators.h"
#include "operators/special/special_operators.h"
#include "operators/texture/texture_operators.h"

namespace {

template <typename T>
Operator* make() { return new T(); }

const OperatorType types[] = {
    {0xFFFF, -1, "Load", "Load - L", kMenuAll, make<LoadOperator>},
    {0xFFFE, -2, "Nop", "Nop - N", kMenuAll, make<NopOperator>},
    {0xFFFD, -3, "Comment", "Comment", kMenuAll, make<CommentOperator>},
    {0xFFFC, -4, "ChannelAnim", "ChannelAnim - W", 3, make<ChannelAnimOperator>},
    {0xFFFB, -5, "Time", "Time - E", 3, make<TimeOperator>},
    {0x10001, 1, "Add", "Add - A", 3, make<SceneAddOperator>},
    {0x10002, 2, "Transform", "Transform - T", 3, make<SceneTransformOperator>},
    {0x10003, 3, "TestModel", "TestModel", 3, make<TestModelOperator>},
    {0x10004, 4, "Multiply", "Multiply - M", 3, make<SceneMultiplyOperator>},
    {0x10005, 5, "Model", "Model - O", 3, make<ModelOperator>},
    {0x10006, 6, "MatLink", "MatLink - K", 3, make<MatLinkOperator>},
    {0x10007, 7, "Camera", "Camera - C", 3, make<CameraOperator>},
    {0x10008, 8, "Light", "Light - I", 3, make<LightOperator>},
    {0x1000A, 10, "Layer2D", "Layer 2D - D", 3, make<Layer2DOperator>},
    {0x1000B, 11, "Spline", "Spline - S", 3, make<SplineOperator>},
    {0x20201, 513, "Flat", "Flat - F", 1, make<FlatOperator>},
    {0x20202, 514, "Add", "Add - A", 1, make<TexAddOperator>},
    {0x20203, 515, "Glow", "Glow - G", 1, make<GlowOperator>},
    {0x20204, 516, "Distort", "Distort - D", 1, make<DistortOperator>},
    {0x20205, 517, "Color", "Color - C", 1, make<ColorOperator>},
    {0x20206, 518, "Clouds", "Clouds - W", 1, make<CloudsOperator>},
    {0x20207, 519, "RotZoom", "RotZoom - Z", 1, make<RotZoomOperator>},
    {0x20208, 520, "Gradient", "Gradient - H", 1, make<GradientOperator>},
    {0x20209, 521, "Blur", "Blur - B", 1, make<BlurOperator>},
    {0x2020A, 522, "Rect", "Rect - R", 1, make<RectOperator>},
    {0x2020B, 523, "Pixels", "Pixels - P", 1, make<PixelsOperator>},
    {0x2020C, 524, "Text", "Text - T", 1, make<TextOperator>},
    {0x2020D, 525, "Blend", "Blend - E", 1, make<BlendOperator>},
    {0x30301, 769, "Plane", "Plane - P", 2, make<PlaneOperator>},
    {0x30302, 770, "Displace", "Displace - D", 2, make<DisplaceOperator>},
    {0x30303, 771, "Transform", "Transform - T", 2, make<MeshTransformOperator>},
    {0x30304, 772, "Bend", "Bend - B", 2, make<BendOperator>},
    {0x30305, 773, "WgtSphere", "WgtSphere - W", 2, make<WgtSphereOperator>},
    {0x30306, 774, "WgtDir", nullptr, kMenuNone, make<WgtDirOperator>},
    {0x30307, 775, "Smooth", "Smooth - S", 2, make<SmoothOperator>},
    {0x30308, 776, "Cylinder", "Cylinder - C", 2, make<CylinderOperator>},
    {0x30309, 777, "Add", "Add - A", 2, make<MeshAddOperator>},
    {0x3030A, 778, "Multiply", "Multiply - M", 2, make<MeshMultiplyOperator>},
    {0x3030B, 779, "Storage", "Storage - R", 2, make<StorageOperator>},
    {0x40401, 1025, "VidTex", "VidTex - V", 4, make<VidTexOperator>},
    {0x50501, 1281, "Material", "Material - M", 4, make<MaterialOperator>},
    {0x50502, 1282, "MatPass", "MatPass - P", 4, make<MatPassOperator>},
    {0x60601, 1537, "Engine", "Engine - E", 4, make<EngineOperator>},
    {0x60602, 1538, "Demo", "Demo - D", 4, make<DemoOperator>},
};

// Prefixes that tell equally named types apart.
struct CategoryPrefix {
    const char* prefix;
    uint32_t category;
};
const CategoryPrefix prefixes[] = {
    {"scene.", 1}, {"tex.", 2}, {"mesh.", 3}, {"vidtex.", 4}, {"mat.", 5}, {"engine.", 6},
};

}  // namespace

std::span<const OperatorType> operator_types() { return types; }

const OperatorType* find_operator_type(int32_t id) {
    const int16_t wanted = static_cast<int16_t>(id & 0xFFFF);
    for (const OperatorType& t : types)
        if (t.id == wanted) return &t;
    return nullptr;
}

const OperatorType* find_operator_type(const char* text) {
    char* end = nullptr;
    const long number = std::strtol(text, &end, 0);
    if (*text && end && *end == '\0') {
        // Decimal ids may be negative; full type codes are given in hexadecimal.
        if (number < -32768 || number > 0xFFFFFF) return nullptr;
        return find_operator_type(static_cast<int32_t>(number));
    }
    uint32_t category = 0;
    for (const CategoryPrefix& p : prefixes)
        if (std::strncmp(text, p.prefix, std::strlen(p.prefix)) == 0) {
            category = p.category;
            text += std::strlen(p.prefix);
            break;
        }
    const OperatorType* found = nullptr;
    for (const OperatorType& t : types) {
        if (std::strcmp(t.name, text) != 0) continue;
        if (category && ((t.type_code >> 16) & 0xFF) != category) continue;
        if (found) return nullptr;  // ambiguous without a category
        found = &t;
    }
    return found;
}

char menu_key(const char* menu_label) {
    if (!menu_label) return 0;
    const char* dash = std::strstr(menu_label, " - ");
    return dash ? dash[3] : 0;
}

Operator* create_operator(int32_t id) {
    const OperatorType* t = find_operator_type(id);
    return t ? t->create() : nullptr;
}

void install_operators() {
    OperatorSeams& seams = operator_seams();
    seams.create = create_operator;
    seams.categories[CAT_TEXTURE] = {texture_evaluate, texture_cache_clear};
}
