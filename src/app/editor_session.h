// The editor's session: every layer started (those of a headless session, the interface
// and the editor) for as long as it lives. Once the shell has its device and main window,
// they become the renderer's and the editor's. At the end the
// editor and the interface stop, everything made on the device goes, then the device
// itself, then the layers below.
#pragma once
#include "platform/window/window.h"

// The shell's state fresh, then the layers from the bottom up.
void editor_session_start();
// The layers from the top down, the device released between the interface and the
// operators.
void editor_session_stop();

class EditorSession {
public:
    EditorSession();
    ~EditorSession();
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    // The renderer draws on the shell's device, creates its shaders through the shell and
    // counts the shell's frames.
    void connect_device();
    // The page editor puts the system cursor on main_window.
    void connect_window(const window::Window& main_window);
};
