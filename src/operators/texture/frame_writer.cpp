/*
 * Writes each frame on a worker thread. write first joins the previous worker through finish, so
 * at most one write runs at a time, and ok_ and error_ are only read after the join that ends the
 * thread which set them.
 */
#include "operators/texture/frame_writer.h"

#include "operators/texture/image_files.h"

FrameWriter::~FrameWriter() {
    if (writer_.joinable()) writer_.join();
}

bool FrameWriter::write(const std::string& path, std::vector<uint32_t> pixels, int width, int height,
                        std::string& error) {
    if (!finish(error)) return false;
    writer_ = std::thread([this, path, pixels = std::move(pixels), width, height] {
        ok_ = write_texture_png(path, pixels.data(), width, height, error_, PngLevel::fast);
    });
    return true;
}

bool FrameWriter::finish(std::string& error) {
    if (writer_.joinable()) writer_.join();
    if (!ok_) error = error_;
    return ok_;
}
