// PNG pictures at both compression levels, and frames written on the second thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operators/texture/frame_writer.h"
#include "operators/texture/image_files.h"

#include "../../support/disk_full.h"

namespace {

// A picture with every channel varying, alpha included, so a swapped or dropped channel shows.
std::vector<uint32_t> picture(int width, int height, uint32_t seed) {
    // The picture is sized with size_t so that width * height does not overflow int.
    std::vector<uint32_t> px(size_t(width) * size_t(height));
    // The wrapping multiply spreads consecutive indices over all four bytes. A different seed
    // gives a different picture, so a frame written to the wrong file fails its check.
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(i) * 2654435761u + seed;
    return px;
}

// The file is read back, then its size and every pixel are compared exactly.
void expect_file_holds(const std::string& path, const std::vector<uint32_t>& px, int width, int height) {
    std::vector<uint32_t> back;
    int w = 0, h = 0;
    ASSERT_TRUE(read_texture_png(path, back, w, h)) << path;
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    EXPECT_EQ(back, px) << path;
}

TEST(PngFiles, BothLevelsHoldThePixels) {
    ScratchDir dir;
    // 37 x 11 uses odd, non-power-of-two sides, so row handling that assumes aligned widths would
    // show.
    const std::vector<uint32_t> px = picture(37, 11, 5);
    for (PngLevel level : {PngLevel::smallest, PngLevel::fast}) {
        // The level's number goes into the file name so the two levels write separate files.
        const std::string path = dir.file("p" + std::to_string(int(level)) + ".png");
        std::string error;
        ASSERT_TRUE(write_texture_png(path, px.data(), 37, 11, error, level)) << error;
        expect_file_holds(path, px, 37, 11);
    }
}

TEST(FrameWriter, WritesEveryFrameWhileTheCallerGoesOn) {
    ScratchDir dir;
    FrameWriter writer;
    std::string error;
    for (uint32_t f = 0; f < 3; ++f)
        ASSERT_TRUE(writer.write(dir.file(std::to_string(f) + ".png"), picture(16, 8, f), 16, 8, error)) << error;
    // finish waits for the frames still queued, and only after it returns are the files read.
    ASSERT_TRUE(writer.finish(error)) << error;
    for (uint32_t f = 0; f < 3; ++f) expect_file_holds(dir.file(std::to_string(f) + ".png"), picture(16, 8, f), 16, 8);
}

TEST(FrameWriter, AFailedFrameIsReportedAndStopsTheSequence) {
    ScratchDir dir;
    FrameWriter writer;
    std::string error;
    // A frame into a folder that does not exist is still accepted here, so the failure only shows
    // up on a later call.
    ASSERT_TRUE(writer.write(dir.file("missing/0.png"), picture(4, 4, 0), 4, 4, error));
    EXPECT_FALSE(writer.write(dir.file("1.png"), picture(4, 4, 1), 4, 4, error));
    EXPECT_FALSE(error.empty());
    // finish keeps reporting the failure.
    EXPECT_FALSE(writer.finish(error));
    EXPECT_EQ(dir.entries(), 0u);  // the next frame was not started
}

}  // namespace
