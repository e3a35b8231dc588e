// The main panel and the editor's frame update, driven through the real panels: the time
// channel's clock, the play buttons, the speed and texture size buttons, the channel
// fields, and the project file buttons in the working folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "document/flt16.h"
#include "document/linking.h"
#include "editor/editor_screen.h"
#include "music/music.h"
#include "music/score.h"
#include "support/put_operator.h"

namespace {

using editor_test::EditorScreen;

constexpr int32_t kFlat = 0x20201;

class MainPanelTest : public EditorScreen {
protected:
    // Starts the editor with "Main" tall enough to show every row.
    void SetUp() override {
        EditorScreen::SetUp();
        start();
        UiPanel* main = ui_find_panel("Main");
        ASSERT_NE(main, nullptr);
        main->height = 480;
    }
    // A point in the main panel's body: `row` lines down, `x` pixels in.
    static std::pair<int32_t, int32_t> at(int row, int32_t x) {
        const UiPanel* p = ui_find_panel("Main");
        return {p->x + 1 + x, p->y + 17 + 16 * row + 8};
    }
    void press(int row, int32_t x) {
        const auto [px, py] = at(row, x);
        click(px, py);
    }
    void type(int row, int32_t x, const std::string& text) {
        const auto [px, py] = at(row, x);
        type_into(px, py, text);
    }
    static editor::EditorSettings& settings() { return editor::state().settings; }

    // Rows of the panel.
    static constexpr int kFiles = 2, kTexWidth = 6, kTexHeight = 7, kTexCache = 8, kCamSpeed = 10,
                         kTime = 14, kStart = 15, kEnd = 16, kSpeedButtons = 18, kStartBar = 19,
                         kChannel1 = 21;
    static constexpr int32_t kLoad = 10, kMerge = 74, kSave = 138, kExport = 202;
    static constexpr int32_t kField = 70, kPlay = 138;  // right of a 64-pixel label
};

std::vector<std::string> panel_order() {
    std::vector<std::string> out;
    const UiState& s = ui_state();
    for (int32_t i = 0; i < s.panel_count; ++i) out.push_back(s.panels[size_t(i)]->name);
    return out;
}

TEST_F(MainPanelTest, FirstFrameOpensThePanelsOnce) {
    EXPECT_EQ(panel_order(), (std::vector<std::string>{"PageList", "Render", "Main", "Song"}));
    EXPECT_TRUE(ui_find_panel("Song")->hidden);  // until F6
    EXPECT_FALSE(settings().first_frame);
    ui_find_panel("Main")->hidden = true;  // Escape
    frame();
    EXPECT_TRUE(ui_find_panel("Main")->hidden);
}

struct ClockCase {
    const char* what;
    float start, end, speed;
    float time_before, frame_time;
    float want;
};

const ClockCase clock_cases[] = {
    {"runs with the speed", 0, 8, 1, 1.5f, 0.25f, 1.75f},
    {"half speed", 0, 8, 0.5f, 1.0f, 1.0f, 1.5f},
    {"just below End stays", 0, 8, 1, 7.0f, 0.96875f, 7.96875f},
    {"reaching End wraps to Start", 0, 8, 1, 7.5f, 0.5f, 0.0f},
    {"passing End keeps the fraction", 0, 8, 1, 7.5f, 0.75f, 0.25f},
    {"many loops at once", 2, 4, 1, 3.0f, 10.5f, 3.5f},
    {"End equal to Start holds at Start", 4, 4, 1, 1.0f, 0.5f, 4.0f},
    {"End before Start holds at Start", 5, 2, 1, 3.0f, 0.5f, 5.0f},
    {"below Start is left to run up", 2, 4, 1, -1.0f, 0.5f, -0.5f},
};

class AnimationClockTest : public EditorScreen, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(AnimationClockTest, OneFrame) {
    const ClockCase& c = GetParam();
    editor::EditorSettings& s = editor::state().settings;
    s.first_frame = false;
    s.start = flt16_encode(c.start);
    s.end = flt16_encode(c.end);
    s.speed = flt16_encode(c.speed);
    s.anim_playing = true;
    channels()[0] = c.time_before;
    shell().frame_time = c.frame_time;
    editor_update();
    EXPECT_FLOAT_EQ(channels()[0], c.want);

    s.anim_playing = false;  // a stopped clock leaves the channel alone
    editor_update();
    EXPECT_FLOAT_EQ(channels()[0], c.want);
}

INSTANTIATE_TEST_SUITE_P(Wrap, AnimationClockTest, ::testing::ValuesIn(clock_cases));

// The song ran out (or never started on a device): the music reads 0 and the channel is
// held just below bar 0.
TEST_F(MainPanelTest, MusicClockSetsTheTimeChannel) {
    settings().music_playing = true;
    channels()[0] = 5.0f;
    shell().frame_time = 1.0f;
    frame();
    EXPECT_FLOAT_EQ(channels()[0], -0.000001f);
}

TEST_F(MainPanelTest, SpeedButtons) {
    const float speeds[] = {1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f, 0.015625f};
    for (int i = 6; i >= 0; --i) {
        press(kSpeedButtons, 32 * i + 10);
        EXPECT_EQ(flt16_decode(settings().speed), speeds[i]) << "button " << i;
    }
}

struct SizeCase {
    int row;
    int32_t x;
    int width_before, height_before;
    int want_width, want_height;
};

TEST_F(MainPanelTest, TextureSizeButtons) {
    constexpr int W = MainPanelTest::kTexWidth, H = MainPanelTest::kTexHeight;
    const SizeCase cases[] = {
        {W, 64 + 10, 256, 256, 64, 256},   {W, 96 + 10, 256, 256, 128, 256}, {W, 128 + 10, 64, 64, 256, 64},
        {W, 160 + 10, 256, 128, 512, 128}, {W, 192 + 10, 256, 256, 1024, 256}, {H, 64 + 10, 256, 256, 256, 64},
        {H, 192 + 40, 512, 256, 512, 1024},
    };
    for (const SizeCase& c : cases) {
        set_image_size(c.width_before, c.height_before);
        press(c.row, c.x);
        EXPECT_EQ(image_size().width, c.want_width) << "row " << c.row << " x " << c.x;
        EXPECT_EQ(image_size().height, c.want_height) << "row " << c.row << " x " << c.x;
    }
}

// The field of a channel owns it while the panel is drawn; channel 0 is only set when its
// field changes.
TEST_F(MainPanelTest, ChannelFieldsOverride) {
    type(kChannel1 + 2, kField, "2.5");
    EXPECT_FLOAT_EQ(channels()[3], 2.5f);
    channels()[3] = 7.0f;  // another writer
    channels()[1] = 7.0f;
    frame();
    EXPECT_FLOAT_EQ(channels()[3], 2.5f);
    EXPECT_FLOAT_EQ(channels()[1], 0.0f);

    channels()[0] = 1.25f;
    frame();
    EXPECT_FLOAT_EQ(channels()[0], 1.25f) << "an untouched field does not round the time";
    type(kTime, kField, "3");
    EXPECT_FLOAT_EQ(channels()[0], 3.0f);
}

TEST_F(MainPanelTest, CameraSettingsAreCodeFields) {
    type(kCamSpeed, kField, "2");
    EXPECT_EQ(settings().cam_speed, flt16_encode(2.0f));
    type(kStart, kField, "1");
    type(kEnd, kField, "3");
    EXPECT_EQ(flt16_decode(settings().start), 1.0f);
    EXPECT_EQ(flt16_decode(settings().end), 3.0f);
}

TEST_F(MainPanelTest, PlayButtons) {
    press(kTime, kPlay);
    EXPECT_TRUE(settings().anim_playing);
    press(kTime, kPlay);
    EXPECT_FALSE(settings().anim_playing);
    press(kTime, kPlay);

    // Music from bar 10 plays ":root" and takes the time channel over from the clock.
    OperatorPage& page = *add_page();
    Operator* root = put_operator(page, kFlat, 0, 0, 4, ":root");
    relink_document();
    type(kStartBar, kField, "10");
    EXPECT_EQ(settings().start_bar, 10);
    press(kStartBar, kPlay);
    EXPECT_TRUE(settings().music_playing);
    EXPECT_FALSE(settings().anim_playing);
    EXPECT_TRUE(music_state().playing);
    EXPECT_EQ(music_state().position, 921600);
    EXPECT_EQ(editor::state().preview_operator, root);

    // The time channel's Play stops the music rather than starting the clock.
    press(kTime, kPlay);
    EXPECT_FALSE(settings().music_playing);
    EXPECT_FALSE(music_state().playing);
    EXPECT_FALSE(settings().anim_playing);

    // Without ":root" the music still starts and the preview keeps its operator.
    page.remove_operator(root);
    Operator* other = put_operator(page, kFlat, 0, 0);
    editor::select_operator(other, editor::SelectKind::Preview);
    press(kStartBar, kPlay);
    EXPECT_TRUE(settings().music_playing);
    EXPECT_EQ(editor::state().preview_operator, other);
    press(kStartBar, kPlay);
    EXPECT_FALSE(settings().music_playing);
}

TEST_F(MainPanelTest, TextureCacheClear) {
    OperatorPage& page = *add_page();
    put_operator(page, kFlat, 0, 0);
    image_cache_acquire(&page);
    ASSERT_EQ(image_cache_count(), 1u);
    press(kTexCache, 128 + 10);
    EXPECT_EQ(image_cache_count(), 0u);
}

// Save writes work.opg in the working folder; Load reads it back; a Load that finds no
// project keeps the document (and says so), Merge adds merge.opg's pages.
TEST_F(MainPanelTest, ProjectFileButtons) {
    OperatorPage& page = *add_page();
    put_operator(page, kFlat, 3, 0, 4, "kept");
    press(kFiles, kSave);
    ASSERT_TRUE(std::filesystem::exists("work.opg")) << editor::state().status;

    std::filesystem::rename("work.opg", "merge.opg");
    press(kFiles, kLoad);  // no work.opg
    ASSERT_EQ(document().pages.size(), 1u);
    EXPECT_NE(editor::state().status.find("work.opg"), std::string::npos) << editor::state().status;

    write_plain_file("work.opg", "not a project");
    press(kFiles, kLoad);
    EXPECT_EQ(document().pages.size(), 1u);

    press(kFiles, kMerge);
    ASSERT_EQ(document().pages.size(), 2u);
    std::filesystem::copy_file("merge.opg", "work.opg", std::filesystem::copy_options::overwrite_existing);
    press(kFiles, kLoad);  // replaces
    ASSERT_EQ(document().pages.size(), 1u);
    ASSERT_EQ(document().pages[0]->operators.size(), 1u);
    EXPECT_STREQ(document().pages[0]->operators[0]->name, "kept");
    EXPECT_EQ(document().pages[0]->operators[0]->x, 3);
}

// Load takes the project's song: work.score beside work.opg is rendered in place of the
// built-in song; a score with a mistake changes nothing and says where the mistake is.
TEST_F(MainPanelTest, LoadTakesTheProjectsScore) {
    add_page();
    press(kFiles, kSave);
    write_plain_file("work.score",
                     "instrument 0 a\n  unit 0 osc 0 128 128 0 128\n  volume 128\n  env0 0 80 160 150 40\n"
                     "  poly 1\nend\npattern p 1\n  seq 12 0 2 4 7\nend\ntrack 0\n  0 p\nend\n");
    std::fill(music_pcm().begin(), music_pcm().end(), int16_t{0});
    press(kFiles, kLoad);
    EXPECT_EQ(editor::state().status, "Loaded work.opg; song work.score");
    std::vector<uint8_t> song;
    std::string error;
    ASSERT_TRUE(score_compile_file("work.score", song, error)) << error;
    EXPECT_EQ(music_state().own_song, song);
    const auto first_bar = music_pcm().begin() + 2 * kBeatFrames * 4;
    EXPECT_TRUE(std::any_of(music_pcm().begin(), first_bar, [](int16_t v) { return v != 0; }));

    write_plain_file("work.score", "pattern p 1\n  seq 12 0\n  bogus\nend\n");
    press(kFiles, kLoad);
    EXPECT_EQ(editor::state().status,
              "Loaded work.opg; work.score:3: unknown pattern line 'bogus' (the song is unchanged)");
    EXPECT_EQ(music_state().own_song, song);
    press(kFiles, kExport);  // not with the song the score no longer is
    EXPECT_EQ(editor::state().status, "Export: work.score:3: unknown pattern line 'bogus'");

    std::filesystem::remove("work.score");
    press(kFiles, kLoad);
    EXPECT_EQ(editor::state().status, "Loaded work.opg");
    EXPECT_TRUE(music_state().own_song.empty());
    music_state().reset();
}

TEST_F(MainPanelTest, ExportNeedsLoaderAndRoot) {
    press(kFiles, kExport);
    EXPECT_FALSE(std::filesystem::exists("test.exp"));
    OperatorPage& page = *add_page();
    put_operator(page, kFlat, 0, 0, 4, ":loader");
    relink_document();
    press(kFiles, kExport);
    EXPECT_FALSE(std::filesystem::exists("test.exp"));
    put_operator(page, kFlat, 0, 2, 4, ":root");
    relink_document();
    press(kFiles, kExport);
    EXPECT_TRUE(std::filesystem::exists("test.exp")) << editor::state().status;
}

// Two operators of one ':' name: the status line says which of them Loads and the export
// take (the last one, on the last page that has one).
TEST_F(MainPanelTest, AGlobalNameBorneTwiceIsReportedOnLoad) {
    put_operator(*add_page(), kFlat, 0, 0, 4, ":tex");
    put_operator(*add_page(), kFlat, 3, 2, 4, ":tex");
    press(kFiles, kSave);
    press(kFiles, kLoad);
    EXPECT_EQ(editor::state().status,
              "Loaded work.opg; 2 operators are named ':tex'; the one on page 1 \"unnamed\" at 3,2 is used");
}

}  // namespace
