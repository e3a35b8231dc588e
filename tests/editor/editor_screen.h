// A fixture for the editor's own panels, on the recording device (EditorScreen) or the
// headless OpenGL device (EditorScreenOn<gfx::GlDevice>, for pixels): the document, the
// editor state, the channels, the texture size and the music start empty; the test runs in
// a fresh working folder; `start()` runs the editor's first frame, which opens the panels.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "document/animation.h"
#include "document/page.h"
#include "editor/editor_state.h"
#include "editor/editor_update.h"
#include "music/music.h"
#include "music/song_rerender.h"
#include "platform/window/keys.h"
#include "operators/scene/engine_compute.h"
#include "operators/scene/render_state.h"
#include "operators/texture/image_cache.h"
#include "operators/texture/texture_image.h"
#include "support/disk_full.h"
#include "ui/ui_harness.h"

namespace editor_test {

template <class Device>
class EditorScreenOn : public ::testing::Test {
protected:
    explicit EditorScreenOn(std::unique_ptr<Device> d) : owned(std::move(d)), device(*owned), ui(device) {}

    std::unique_ptr<Device> owned;
    Device& device;
    ui_test::UiHarness ui;
    ScratchDir folder;

    void SetUp() override {
        render_host().device = &device;
        previous_folder = std::filesystem::current_path();
        std::filesystem::current_path(folder.path);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_folder);
        clean();
        render_host() = RenderHost{};
    }
    // The editor's frame as the shell runs it: the update, then the panels.
    void frame(const ui_test::Step& s = {}) {
        editor_update();
        ui.frame(s);
    }
    void click(int32_t x, int32_t y) {
        frame({.x = x, .y = y, .press = 1});
        frame({.release = 1});
    }
    void start() { frame(); }

    // Clicks a value field, replaces its text and commits it with Enter.
    void type_into(int32_t x, int32_t y, const std::string& text) {
        click(x, y);
        for (int i = 0; i < 12; ++i) frame({.key = window::VK_BACK});
        for (char c : text) frame({.key = 0xBA, .ch = uint32_t(uint8_t(c))});
        frame({.key = window::VK_RETURN});
    }

    // Everything made on the fixture's device goes before the device does.
    static void clean() {
        document().reset();
        editor::state().reset();
        channels().reset();
        music_rerender_stop();  // a song edit's render writes the PCM in the background
        music_state().reset();
        image_cache_clear();
        set_image_size(256, 256);
        engine_state().reset();
    }

private:
    std::filesystem::path previous_folder;
};

class EditorScreen : public EditorScreenOn<gfx::RecordingDevice> {
protected:
    EditorScreen() : EditorScreenOn(std::make_unique<gfx::RecordingDevice>()) {}
};

}  // namespace editor_test
