// The editor's control centre, the body of the panel "Main": the project file buttons
// (Load, Merge, Save and Export on the current project, "Recover" while a recovery file is
// offered), the path field with "Open" and "Save as", the preview camera's position
// and flight settings, the texture size and cache, the time channel with its play loop,
// the music from a chosen bar, and the values of animation channels 1 to 7.
#pragma once

// Draws for mode 1 (focused) and 2.
void main_panel(void* user_data, int mode, int unused);
