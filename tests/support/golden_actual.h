// A golden comparison that fails leaves the picture it got in the tests' temporary
// folder as <name>.actual.png and says where, so the difference can be looked at.
#pragma once
#include "operators/texture/image_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ui_test {

// Writes the pixels (0xAARRGGBB) as <temporary folder>/<name>.actual.png, where name is
// the golden's file name without its folder and extension; returns a line for the failure
// message.
inline std::string write_actual_picture(const std::string& golden_file, const uint32_t* pixels, int width,
                                        int height) {
    std::string name = golden_file.substr(golden_file.find_last_of('/') + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) name.resize(name.size() - 4);
    const std::string actual = ::testing::TempDir() + name + ".actual.png";
    std::string error;
    if (!write_texture_png(actual, pixels, width, height, error)) return "; the picture it got could not be written: " + error;
    return "; the picture it got is in " + actual;
}

}  // namespace ui_test
