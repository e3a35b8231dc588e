/*
 * Draws the preview of one operator into its client rectangle, picking a drawer by the category of
 * the operator's type code. preview_draw rejects operators that are not valid, invalidates the
 * document, sets the viewport to the client area, lets the drawer evaluate and draw, and then
 * restores the full-screen viewport. Scene and mesh drawers set up the free preview camera first;
 * the texture drawer copies the evaluated image into a temporary texture, while the video-texture
 * drawer draws the material's current texture. Drawers return a status text for the caller, or
 * null when they succeed.
 */
#include "editor/preview_draw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "document/evaluate.h"
#include "document/operator.h"
#include "operators/mesh/mesh.h"
#include "operators/scene/engine_compute.h"
#include "operators/scene/material_compute.h"
#include "operators/scene/render_state.h"
#include "operators/texture/texture_image.h"
#include "platform/shell/shell_state.h"
#include "ui/ui_font.h"

using namespace gfx;

namespace {

constexpr uint32_t kMarkerColour = 0xFFFFC800;

struct Point {
    float x, y, z;
};
// Three lines of length 2 along the axes, crossing at the light's position: index pairs (0,1),
// (2,3) and (4,5).
const Point light_marker[] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
const uint32_t light_lines[] = {0, 1, 2, 3, 4, 5};
// The apex sits at the origin, with four rays to a square at z = 2, the square's four edges, and a
// line from the square's centre to its top edge with two strokes back down, an arrow marking up;
// this gives 11 lines from 22 indices.
const Point camera_marker[] = {{0, 0, 0}, {-1, -1, 2}, {1, -1, 2},    {1, 1, 2},     {-1, 1, 2},
                               {0, 0, 2}, {0, 1, 2},   {-0.5f, 0.5f, 2}, {0.5f, 0.5f, 2}};
const uint32_t camera_lines[] = {0, 1, 0, 2, 0, 3, 0, 4, 1, 2, 2, 3, 3, 4, 4, 1, 5, 6, 6, 7, 6, 8};

void set_viewport(Device& d, int32_t x, int32_t y, int32_t w, int32_t h) {
    d.set_viewport({uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h), 0.0f, 1.0f});
}

// The frame rate with its unit at the right end of the first line, clear of the engine
// script's result and messages, which start at the left.
void draw_frames_per_second(const PreviewClient& client) {
    char text[24];
    std::snprintf(text, sizeof text, "%d fps", shell().frames_per_second);
    const int32_t width = font::interface_font().text_width(text, std::strlen(text));
    // x is client.width less the text width less 4; for an 800-wide client and 40-pixel text, that
    // is 756.
    render_draw_text(client.width - width - 4, 0, 0xFFFFFFFF, text);
}

void draw_marker(Device& d, const Matrix& world, const Point* points, uint32_t point_count,
                 const uint32_t* lines, uint32_t line_count) {
    d.set_transform(D3DTS_WORLD, &world.m[0][0]);
    d.draw_indexed_primitive_up(D3DPT_LINELIST, 0, point_count, line_count, lines, D3DFMT_INDEX32, points,
                                sizeof(Point));
}

void draw_markers(Device& d) {
    // Markers are drawn only for render list 0, the list the scene preview fills.
    const RenderList& list = render_state().lists[0];
    // With depth testing off, markers show through geometry; their colour comes from the texture
    // factor, selected as the stage's only argument.
    d.set_render_state(D3DRS_ZENABLE, D3DZB_FALSE);
    d.set_render_state(D3DRS_TEXTUREFACTOR, kMarkerColour);
    d.set_texture_stage_state(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d.set_texture_stage_state(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    d.set_vertex_shader(nullptr);
    d.set_fvf(D3DFVF_XYZ);
    for (int32_t i = 0; i < list.light_count; ++i) {
        const float* p = list.lights[i].position;
        draw_marker(d, matrix_translation(p[0], p[1], p[2]), light_marker, 6, light_lines, 3);
    }
    for (const CameraRecord& c : list.cameras)
        if (c.in_use && c.camera)
            draw_marker(d, matrix_inverse(camera_view(c)), camera_marker, 9, camera_lines, 11);
    // The world transform, colour stage and depth test are restored for whatever draws next.
    const Matrix identity = matrix_identity();
    d.set_transform(D3DTS_WORLD, &identity.m[0][0]);
    d.set_texture_stage_state(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d.set_render_state(D3DRS_ZENABLE, D3DZB_TRUE);
}

void scene_preview(Device& d, Operator& op, const PreviewCamera& camera, const PreviewClient& client) {
    // List 0 is cleared before evaluating, so it holds only what this evaluation adds.
    render_list_clear(0);
    evaluate(op.block);
    preview_camera(d, camera, client);
    eng_set_first_light(0, 0);
    material_state().pass_filter = 0;
    draw_list(0);
    draw_markers(d);
    draw_frames_per_second(client);
}

void engine_preview(Device& d, Operator& op, const PreviewClient& client) {
    // The largest 2:1 rectangle that fits is centred in the client area; an 800x300 client gives
    // 600x300 at x offset 100, and a 500x400 client gives 500x250 at y offset 75.
    int32_t w = 2 * client.height, h = client.height;
    if (client.width < w) {
        w = client.width;
        h = client.width / 2;
    }
    EngineState& e = engine_state();
    e.main_viewport = {uint32_t(client.x + (client.width - w) / 2), uint32_t(client.y + (client.height - h) / 2),
                       uint32_t(w), uint32_t(h), 0.0f, 1.0f};
    d.set_viewport(e.main_viewport);
    e.aspect = 2.0f;
    evaluate(op.block);
    eng_set_rt(0);
}

const char* mesh_preview(Device& d, Operator& op, const PreviewCamera& camera, const PreviewClient& client) {
    evaluate(op.block);
    preview_camera(d, camera, client);
    const Mesh& mesh = current_mesh();
    // remap maps each drawn vertex to its position (and weight) index, so both arrays must exist
    // for any vertex to be built.
    if (!mesh.positions || !mesh.remap || mesh.vertex_count <= 0) return "No position data";
    if (!mesh.triangles || mesh.triangle_count <= 0) return "No index data";
    const bool weighted = bool(mesh.weights);
    // Each vertex is 3 floats, or 3 floats plus a packed colour when weights exist, so the byte
    // stride passed below is 12 or 16.
    const size_t stride = weighted ? 4 : 3;
    std::vector<float> vertices(size_t(mesh.vertex_count) * stride);
    for (int32_t i = 0; i < mesh.vertex_count; ++i) {
        const int32_t r = mesh.remap[i];
        float* v = &vertices[size_t(i) * stride];
        std::memcpy(v, &mesh.positions[size_t(r) * 3], 12);
        if (weighted) {
            const uint32_t colour = weight_colour(mesh.weights[r]);
            std::memcpy(v + 3, &colour, 4);
        }
    }
    const Matrix identity = matrix_identity();
    d.set_transform(D3DTS_WORLD, &identity.m[0][0]);
    d.set_render_state(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    d.set_texture_stage_state(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d.set_vertex_shader(nullptr);
    d.set_fvf(weighted ? D3DFVF_XYZ | D3DFVF_DIFFUSE : D3DFVF_XYZ);
    d.draw_indexed_primitive_up(D3DPT_TRIANGLELIST, 0, uint32_t(mesh.vertex_count), uint32_t(mesh.triangle_count),
                                mesh.triangles.get(), D3DFMT_INDEX32, vertices.data(), uint32_t(stride * 4));
    // The wireframe fill mode is switched back to solid for later drawing.
    d.set_render_state(D3DRS_FILLMODE, D3DFILL_SOLID);
    draw_frames_per_second(client);
    return nullptr;
}

// A screen-space quad at (x, y) of the place's size (or the texture's), colour = texture
// (or its alpha).
void draw_texture(Device& d, BaseTexture* texture, TexturePlace at, bool alpha) {
    struct Vertex {
        float x, y, z, rhw;
        uint32_t colour;
        float u, v;
    };
    const float x0 = float(at.x), y0 = float(at.y);
    // A width or height of zero or less falls back to the texture's own size.
    const float x1 = x0 + float(at.width > 0 ? uint32_t(at.width) : texture->width());
    const float y1 = y0 + float(at.height > 0 ? uint32_t(at.height) : texture->height());
    const Vertex quad[4] = {
        {x0, y0, 0, 1, 0xFFFFFFFF, 0, 0},
        {x1, y0, 0, 1, 0xFFFFFFFF, 1, 0},
        {x1, y1, 0, 1, 0xFFFFFFFF, 1, 1},
        {x0, y1, 0, 1, 0xFFFFFFFF, 0, 1},
    };
    d.set_texture(0, texture);
    d.set_vertex_shader(nullptr);
    d.set_texture_stage_state(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // Modulating with white diffuse leaves the texture colour unchanged; ALPHAREPLICATE shows the
    // alpha as grey instead.
    d.set_texture_stage_state(0, D3DTSS_COLORARG1, D3DTA_TEXTURE | (alpha ? uint32_t(D3DTA_ALPHAREPLICATE) : 0u));
    d.set_texture_stage_state(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d.set_texture_stage_state(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d.set_texture_stage_state(0, D3DTSS_TEXCOORDINDEX, 0);
    d.set_fvf(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    d.draw_primitive_up(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex));
    d.set_texture_stage_state(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d.set_texture(0, nullptr);
}

const char* texture_preview(Device& d, Operator& op, const PreviewClient& client, const TextureView& view) {
    // Clearing current first means an evaluation that produces no image is seen as null, not as
    // the previous image.
    texture_state().current = nullptr;
    evaluate(op.block);
    const uint32_t* image = texture_state().current;
    if (!image) return "Broken operator";
    // When view.controls is set, it chooses the place from the image; otherwise the image goes at
    // the client's top-left at its own size.
    const TexturePlace at = view.controls ? view.controls(image) : TexturePlace{client.x, client.y};
    const ImageSize& size = image_size();
    Texture* texture = nullptr;
    // A new texture is created for each call and released after drawing, on every path past this
    // point.
    if (failed(d.create_texture(uint32_t(size.width), uint32_t(size.height), 0, 0, D3DFMT_A8R8G8B8,
                                D3DPOOL_MANAGED, &texture)) || !texture)
        return "Can't create texture";
    LockedRect locked;
    if (failed(texture->lock_rect(0, &locked, nullptr, D3DLOCK_DISCARD))) {
        texture->release();
        return "Can't lock texture";
    }
    // The copy goes row by row because the locked pitch may be larger than width * 4.
    for (int y = 0; y < size.height; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch),
                    image + size_t(y) * size_t(size.width), size_t(size.width) * 4);
    texture->unlock_rect(0);
    draw_texture(d, texture, at, view.alpha);
    texture->release();
    return nullptr;
}

const char* vidtex_preview(Device& d, Operator& op, const PreviewClient& client) {
    material_state().current_texture = nullptr;
    evaluate(op.block);
    BaseTexture* texture = material_state().current_texture;
    if (!texture) return "No texture";
    draw_texture(d, texture, {client.x, client.y}, false);
    return nullptr;
}

}  // namespace

uint32_t weight_colour(float w) {
    uint32_t r, g, b;
    if (w <= 0.5f) {
        const uint32_t e = uint32_t(std::max(0.0f, w) * 510.0f);
        r = e;
        g = e;
        b = 255 - e;
    } else {
        const uint32_t e = uint32_t(std::min(w - 0.5f, 0.5f) * 510.0f);
        r = 255;
        g = 255 - e;
        b = 0;
    }
    return d3dcolor_argb(255, r, g, b);
}

void preview_camera(Device& d, const PreviewCamera& camera, const PreviewClient& client) {
    d.set_render_state(D3DRS_CULLMODE, D3DCULL_NONE);
    d.set_render_state(D3DRS_LIGHTING, 0);
    d.clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000064, 1.0f, 0);
    // The view matrix translates by the negated camera position, then applies yaw, then pitch.
    Matrix view = matrix_translation(-camera.x, -camera.y, -camera.z);
    view = matrix_multiply(view, matrix_rotation_y(-camera.yaw / 360.0f));
    view = matrix_multiply(view, matrix_rotation_x(-camera.pitch / 360.0f));
    // A zero or negative client height falls back to an aspect of 1, which avoids a division by
    // zero.
    const float aspect = client.height > 0 ? float(client.width) / float(client.height) : 1.0f;
    const Matrix projection = camera_projection(camera.fov, aspect);
    d.set_transform(D3DTS_VIEW, &view.m[0][0]);
    d.set_transform(D3DTS_PROJECTION, &projection.m[0][0]);
}

const char* preview_draw(Device& d, Operator& op, const PreviewCamera& camera, const PreviewClient& client,
                         int32_t screen_width, int32_t screen_height, const TextureView& texture_view) {
    // Invalid operators return before anything is drawn, so the viewport is left untouched.
    if (op.state != STATE_VALID) return "Invalid linking";
    invalidate_document();
    set_viewport(d, client.x, client.y, client.width, client.height);
    const char* status = nullptr;
    switch (category_of(op.block.type_code)) {
    case CAT_SCENE: scene_preview(d, op, camera, client); break;
    case CAT_TEXTURE: status = texture_preview(d, op, client, texture_view); break;
    case CAT_MESH: status = mesh_preview(d, op, camera, client); break;
    case CAT_VIDTEX: status = vidtex_preview(d, op, client); break;
    case CAT_ENGINE: engine_preview(d, op, client); draw_frames_per_second(client); break;
    default: status = "Unknown type"; break;
    }
    // The full-screen viewport is restored so that drawing after the preview is not limited to the
    // client area.
    set_viewport(d, 0, 0, screen_width, screen_height);
    return status;
}
