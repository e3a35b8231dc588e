// The body of the panel "Render": the operator the preview plays, drawn live into the
// panel's client area (or the whole screen while the interface is hidden). Textures get an
// Export button (texture.tga in the working folder) and a Color / Alpha choice; scenes and
// meshes are seen through the free-flight camera, which flies while the panel has the focus.
#pragma once

// Draws for mode 1 (focused: the camera flies) and 2.
void preview_panel(void* user_data, int mode, int unused);
