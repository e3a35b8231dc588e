// The size every program reads from its command line.
#include "platform/shell/arguments.h"

#include <gtest/gtest.h>

namespace {

// Each case gives a text, whether parse_size accepts it with 8192 as the largest side, and the
// width and height it should yield: 8192 passes while 8193 and 0 fail, leading zeros still read as
// decimal, and a sign, a space, an upper-case X or a third part is refused.
TEST(Arguments, SizesAreWholeNumbersThatFit) {
    const struct {
        const char* text;
        bool ok;
        int32_t w, h;
    } cases[] = {
        {"800x600", true, 800, 600},
        {"1x8192", true, 1, 8192},
        {"007x08", true, 7, 8},
        {"4294967360x64", false, 0, 0},  // 2^32 + 64 would wrap to 64 in 32 bits
        {"99999999999x64", false, 0, 0},
        {"8193x64", false, 0, 0},
        {"0x64", false, 0, 0},
        {"-64x64", false, 0, 0},
        {"+64x64", false, 0, 0},
        {" 64x64", false, 0, 0},
        {"64x64 ", false, 0, 0},
        {"64X64", false, 0, 0},
        {"64x64x2", false, 0, 0},
        {"x64", false, 0, 0},
        {"64x", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        // Both start at -1 so that a refused text can be seen to leave the width as it was.
        int32_t w = -1, h = -1;
        EXPECT_EQ(parse_size(c.text, 8192, w, h), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(w, c.w) << c.text;
            EXPECT_EQ(h, c.h) << c.text;
        } else {
            EXPECT_EQ(w, -1) << c.text;  // untouched
        }
    }
}

}  // namespace
