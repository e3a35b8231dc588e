// The player built for an export (corvane-cli build-player, the player kit against this
// build's libraries) plays it headless, and its frames match corvane-cli render of the
// same ":root"; a script that cannot be exported stops the build, named by its number.
#include "player_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "document/project_file.h"
#include "music/music.h"
#include "operators/texture/image_files.h"
#include "script/script_call.h"
#include "support/run_cli.h"

namespace {

class BuiltPlayer : public PlayerFixture {
protected:
    std::vector<uint32_t> picture(const std::string& path, int& w, int& h) {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(read_texture_png(path, pixels, w, h)) << path;
        return pixels;
    }
};

// The renderer's picture carries texts the player does not draw: the preview's frame
// rate at the top left and the Engine's result (or message) beside and below it. Below
// them the pictures must agree: the same device draws the same lists. Scripts run as C++
// in the player and in the x87 machine in the renderer, so a vertex a script places may
// round differently: a few pixels may differ by a little.
TEST_F(BuiltPlayer, PlaysTheExportAsTheRendererDrawsIt) {
    constexpr int kWidth = 320, kHeight = 160, kTextRows = 28, kFrames = 3;
    build_small_demo();
    std::string error;
    ASSERT_TRUE(project_save(dir + "/work.opg", error)) << error;
    std::string out;
    ASSERT_EQ(run_cli("export " + dir + "/work.opg --dir " + dir, out), 0) << out;
    const auto names = [&] {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(dir)) found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    std::vector<std::string> expected = names();
    ASSERT_EQ(run_cli("build-player " + dir, out), 0) << out;
    expected.push_back("corvane-player");  // and nothing else: the build happened elsewhere
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);
    const std::string size = " --size " + std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string frames = " --frames " + std::to_string(kFrames);
    const std::string play = dir + "/corvane-player " + dir + "/test.exp --headless" + frames + size;
    ASSERT_EQ(run_command(play + " -o " + dir + "/frames", out), 0) << out;
    // A folder that cannot be made is reported with its reason, not as a missing file.
    EXPECT_EQ(run_command(play + " -o " + dir + "/work.opg/frames", out), 1);
    EXPECT_NE(out.find("cannot make the folder '" + dir + "/work.opg/frames': Not a directory"), std::string::npos)
        << out;
    ASSERT_EQ(run_cli("render " + dir + "/work.opg :root" + size + frames + " -o " + dir + "/render.png", out), 0)
        << out;
    for (int f = 0; f < kFrames; ++f) {
        int pw = 0, ph = 0, rw = 0, rh = 0;
        const std::vector<uint32_t> played = picture(dir + "/frames/frame0000" + std::to_string(f) + ".png", pw, ph);
        const std::vector<uint32_t> rendered = picture(dir + "/render" + std::to_string(f) + ".png", rw, rh);
        ASSERT_TRUE(pw == kWidth && ph == kHeight && rw == kWidth && rh == kHeight);
        int differ = 0, far = 0, lit = 0;
        for (size_t i = size_t(kTextRows) * kWidth; i < played.size(); ++i) {
            int most = 0;
            for (int shift = 0; shift < 32; shift += 8)
                most = std::max(most, std::abs(int(played[i] >> shift & 255) - int(rendered[i] >> shift & 255)));
            differ += most > 0;
            far += most > 8;
            lit += (played[i] & 0xFFFFFF) != 0;
        }
        EXPECT_GT(lit, kWidth * kHeight / 20) << "frame " << f << " shows the plane and the layer";
        EXPECT_LE(differ, kWidth * kHeight / 200) << "frame " << f;
        EXPECT_EQ(far, 0) << "frame " << f;
    }
}

// A project with its own score: the export carries the song (song.bin and song_data),
// and the player built for it plays exactly what corvane-cli renders from the score,
// whether it takes the song it was built with or the song.bin beside a test.exp.
TEST_F(BuiltPlayer, PlaysTheProjectsOwnSongAsTheScoreRendersIt) {
    build_small_demo();
    std::string error;
    ASSERT_TRUE(project_save(dir + "/work.opg", error)) << error;
    {
        std::ofstream score(dir + "/work.score");
        score << "instrument 0 sine\n  unit 0 osc 0 128 128 0 128\n  volume 128\n  pan 128\n"
                 "  env0 0 80 160 150 40\n  poly 2\nend\n"
                 "pattern tune 1\n  base B4\n  seq 12 0 2 4 7\nend\n"
                 "track 0\n  0 tune x2\nend\n";
    }
    std::string out;
    ASSERT_EQ(run_cli("export " + dir + "/work.opg --dir " + dir, out), 0) << out;
    EXPECT_NE(out.find("own song"), std::string::npos) << out;
    ASSERT_TRUE(std::filesystem::exists(dir + "/song.bin"));
    ASSERT_EQ(run_cli("build-player " + dir, out), 0) << out;
    ASSERT_EQ(run_cli("song --score " + dir + "/work.score -o " + dir + "/cli.wav", out), 0) << out;
    const std::vector<uint8_t> expected = read_file("cli.wav");
    ASSERT_EQ(expected.size(), 44u + 4u * kSongFrames);

    // The song it was built with, then the song.bin beside a test.exp read from a folder.
    std::filesystem::create_directory(dir + "/copy");
    for (const char* name : {"test.exp", "song.bin"})
        std::filesystem::copy_file(dir + "/" + name, dir + "/copy/" + name);
    const std::string player = dir + "/corvane-player";
    ASSERT_EQ(run_command("cd " + dir + " && " + player + " --headless --wav built.wav", out), 0) << out;
    ASSERT_EQ(run_command(player + " " + dir + "/copy/test.exp --headless --wav " + dir + "/beside.wav", out), 0)
        << out;
    EXPECT_TRUE(read_file("built.wav") == expected);
    EXPECT_TRUE(read_file("beside.wav") == expected);

    // Without the song.bin, the same test.exp plays the built-in song.
    std::filesystem::remove(dir + "/copy/song.bin");
    ASSERT_EQ(run_command(player + " " + dir + "/copy/test.exp --headless --wav " + dir + "/b.wav", out), 0) << out;
    EXPECT_FALSE(read_file("b.wav") == expected);
}

// Scripts whose generated code does not compile (an upper-case keyword, text C++ would
// read differently: a comment ending in a line splice) stop the build; build-player names
// each by its function number. Both compile in the editor: a script that does not gets no
// function at all.
TEST_F(BuiltPlayer, ScriptsThatDoNotBuildAreNamedByNumber) {
    put("TestModel", 0, 0);
    Operator* good = put("Engine", 0, 1);
    set_text(*good, "Code", "()\nreturn 1;\n");
    put("TestModel", 4, 0);
    Operator* upper = put("Engine", 4, 1);
    set_text(*upper, "Code", "()\nRETURN 2;\n");
    put("TestModel", 8, 0);
    Operator* escape = put("Engine", 8, 1);
    set_text(*escape, "Code", "()\nx = 1; // C++ would go on past the line end \\\nreturn x;\n");
    put("Demo", 0, 2, 12, ":root");
    put("Flat", 16, 0, 4, ":loader");
    relink_document();
    ASSERT_TRUE(export_document());
    std::string out;
    ASSERT_EQ(run_cli("build-player " + dir, out), 1) << out;
    EXPECT_NE(out.find("script function 1 (quill_function_0001): "), std::string::npos) << out;
    EXPECT_NE(out.find("script function 2 (quill_function_0002): #error quill_function_0002 was not exported"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("script function 0 "), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(dir + "/corvane-player"));
}

// A folder whose path CMake would read as syntax is refused before anything is made.
TEST_F(BuiltPlayer, AFolderCMakeCannotBeGivenIsRefused) {
    for (const char* name : {"quote\"d", "semi;colon"}) {
        const std::string folder = dir + "/" + name;
        std::filesystem::create_directory(folder);
        std::ofstream(folder + "/export.inc") << "\n";
        std::string out;
        EXPECT_EQ(run_cli("build-player '" + folder + "'", out), 1) << name;
        EXPECT_NE(out.find("cannot be passed to CMake"), std::string::npos) << name << ": " << out;
        EXPECT_FALSE(std::filesystem::exists(folder + "/player-build")) << name;
    }
}

// The packing method goes with the packed player only, and is one of the two.
TEST_F(BuiltPlayer, APackingMethodWithoutSmallOrUnknownIsRefused) {
    std::ofstream(dir + "/export.inc") << "\n";
    const struct {
        const char* args;
        const char* says;
    } cases[] = {
        {" --pack cm", "--pack goes with --small"},
        {" --small --pack zip", "--pack needs lzma or cm"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(run_cli("build-player " + dir + c.args, out), 1) << c.args;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << ": " << out;
        EXPECT_FALSE(std::filesystem::exists(dir + "/corvane-player")) << c.args;
    }
}

// A script that never ends: the editor's machine stops it with its budget error, and so
// does the player, which says so once and plays on (as the editor does).
TEST_F(BuiltPlayer, ARunawayScriptStopsWithTheMachinesErrorAndThePlayerPlaysOn) {
    put("TestModel", 0, 0);
    Operator* engine = put("Engine", 0, 1);
    set_text(*engine, "Code", "()\nx = 0;\nwhile (1) { x = x + 1; }\nreturn x;\n");
    put("Demo", 0, 2, 4, ":root");
    put("Flat", 8, 0, 4, ":loader");
    relink_document();
    const uint8_t* slot = engine->block.data + row(*engine, "Code").block_offset;
    const auto* code = static_cast<const ScriptCodeSlot*>(slot_pointer(slot));
    ASSERT_TRUE(script_callable(code)) << script_error();
    const ia32::CallResult in_editor = script_call(*code, {});
    ASSERT_FALSE(in_editor.ok);

    ASSERT_TRUE(export_document());
    std::string out;
    ASSERT_EQ(run_cli("build-player " + dir, out), 0) << out;
    ASSERT_EQ(run_command("timeout 120 " + dir + "/corvane-player " + dir +
                              "/test.exp --headless --frames 2 --size 64x32 -o " + dir + "/frames",
                          out),
              0)
        << out;
    EXPECT_EQ(out, "corvane-player: script function 0: " + in_editor.error + "\n");
    EXPECT_TRUE(std::filesystem::exists(dir + "/frames/frame00001.png"));
}

}  // namespace
