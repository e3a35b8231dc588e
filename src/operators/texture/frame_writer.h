// Numbered rendered frames written as PNG files on a second thread, while the caller
// draws the next frame: a sequence of frames takes the longer of drawing and writing
// per frame rather than their sum.
#pragma once
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class FrameWriter {
public:
    FrameWriter() = default;
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Hands one picture (blue, green, red, alpha) over to be written to `path`. Waits for
    // the picture before it first; false with `error` set when that one failed, and then
    // this one is not started.
    bool write(const std::string& path, std::vector<uint32_t> pixels, int width, int height,
               std::string& error);
    // Waits for the last picture; false with `error` set when it failed.
    bool finish(std::string& error);

private:
    std::thread writer_;
    bool ok_ = true;
    std::string error_;
};
