// corvane-cli video: frames and the song's audio into an MP4 through ffmpeg; a clear error
// when ffmpeg is missing or the arguments are wrong, and OUT untouched on failure.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/page.h"
#include "document/project_file.h"
#include "support/put_operator.h"
#include "support/run_cli.h"

namespace {

class VideoCli : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/corvane-video-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir = folder;
        document().reset();
        put_operator(*add_page(), 0x20206, 0, 0, 4, "clouds");
        std::string error;
        ASSERT_TRUE(project_save(dir + "/p.opg", error)) << error;
        document().reset();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::vector<char> read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string dir;
};

TEST_F(VideoCli, WritesAnMp4OfTheFramesAndTheSong) {
    std::string out;
    ASSERT_EQ(run_cli("video " + dir + "/p.opg clouds --seconds 0.5 --fps 10 --size 64x32 -o " + dir + "/v.mp4", out), 0)
        << out;
    const std::vector<char> bytes = read(dir + "/v.mp4");
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "ftyp");
    // Only the video is left behind: ffmpeg's temporary file was renamed into place.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2);
}

TEST_F(VideoCli, BadArgumentsAndAMissingFfmpegAreRefused) {
    std::ofstream(dir + "/old.mp4") << "old";
    // @ stands for the test's folder.
    const char* cases[] = {
        "@/p.opg clouds -o @/old.mp4",                           // no --seconds
        "@/p.opg clouds --seconds 0 -o @/old.mp4",               // nothing to render
        "@/p.opg clouds --seconds 1 --size 65x32 -o @/old.mp4",  // x264 needs even sides
        "@/p.opg clouds --seconds 1 --fps 500 -o @/old.mp4",
        "@/p.opg clouds --seconds 1 --frames 3 -o @/old.mp4",
        "@/p.opg nobody --seconds 1 -o @/old.mp4",
        "@/p.opg clouds --seconds 1 --time 999999 -o @/old.mp4",  // past the song's end
        "@/p.opg clouds --seconds 5 --time 340 -o @/old.mp4",     // ends past it
    };
    std::string out;
    for (const char* c : cases) {
        std::string args = c;
        for (size_t at; (at = args.find("@/")) != std::string::npos;) args.replace(at, 1, dir);
        EXPECT_EQ(run_cli("video " + args, out), 1) << c;
        EXPECT_EQ(out.rfind("corvane-cli: ", 0), 0u) << c << ": " << out;
        if (std::string(c).find("--time") != std::string::npos) {
            EXPECT_NE(out.find("past the song's end"), std::string::npos) << c << ": " << out;
        }
    }
    const std::string path = std::getenv("PATH");
    setenv("PATH", "/nonexistent", 1);
    const int status = run_cli("video " + dir + "/p.opg clouds --seconds 1 -o " + dir + "/old.mp4", out);
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("ffmpeg is not installed"), std::string::npos) << out;
    const std::vector<char> old = read(dir + "/old.mp4");
    EXPECT_EQ(std::string(old.begin(), old.end()), "old");
}

}  // namespace
