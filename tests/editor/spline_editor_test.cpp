// The spline editor's buttons on a spline of a few keys.
#include "editor/spline_editor.h"

#include <bit>

#include "editor/camera_fly.h"
#include "editor/editor_state.h"
#include "operators/spline/spline.h"
#include "ui/ui_fixture.h"

namespace editor_test {
namespace {

using Keys = std::vector<std::vector<float>>;  // each key: time, then its values

SplineWords make(const Keys& keys, uint32_t params) {
    SplineWords s{params, uint32_t(keys.size())};
    for (const auto& k : keys)
        for (float v : k) s.push_back(std::bit_cast<uint32_t>(v));
    return s;
}

Keys keys_of(const SplineWords& s) {
    Keys out;
    for (int32_t k = 0; k < spline_key_count(s); ++k) {
        std::vector<float> key{spline_key_time(s, k)};
        for (int32_t j = 0; j < spline_param_count(s); ++j) key.push_back(spline_key_value(s, k, j));
        out.push_back(key);
    }
    return out;
}

// The editor in a probe panel "Panel": client area at (101, 117). Rows: title 117, counts
// 133 (Add key at x 229, Add param at 293), header 149, key k at 165 + 16 k (time and
// values 64 wide from 101, then Del, Cl and Fly 32 wide), then the Sort/Swap, Delete and
// Clone rows.
class SplineEditorTest : public ui_test::UiTest {
protected:
    SplineWords spline;
    ui_test::Probe probe;
    void SetUp() override {
        probe.body = [this] { editor::spline_editor(spline); };
        open(probe, "Panel")->width = 700;  // room for six columns
        ui.frame();
    }
    int32_t key_row(int32_t k) const { return 165 + 16 * k + 8; }
    int32_t after_keys(int32_t row) const { return 165 + 16 * (spline_key_count(spline) + row) + 8; }
    int32_t after_values(int32_t column) const { return 101 + 64 * (spline_param_count(spline) + 1) + 32 * column + 16; }
};

TEST_F(SplineEditorTest, ANewSplineGetsAnEmptyBlock) {
    EXPECT_EQ(spline, (SplineWords{0, 0}));
    EXPECT_EQ(spline_byte_size(spline), 8);
}

TEST_F(SplineEditorTest, Buttons) {
    enum Button { AddKey, AddParam, Del, Cl, Sort, Swap, Delete, Clone };
    struct Case {
        const char* what;
        Keys keys;
        uint32_t params;
        Button button;
        int32_t index;  // key or column
        Keys after;
        uint32_t params_after;
    };
    const Case cases[] = {
        {"Add key", {}, 2, AddKey, 0, {{0, 0, 0}}, 2},
        {"Add key at the end", {{1, 2}}, 1, AddKey, 0, {{1, 2}, {0, 0}}, 1},
        {"Add param", {{1, 2}, {3, 4}}, 1, AddParam, 0, {{1, 2, 0}, {3, 4, 0}}, 2},
        {"Cl on key 1 of 3", {{0, 10}, {1, 11}, {2, 12}}, 1, Cl, 1, {{0, 10}, {1, 11}, {2, 12}, {1, 11}}, 1},
        {"Del key 0", {{0, 10}, {1, 11}}, 1, Del, 0, {{1, 11}}, 1},
        {"Sort", {{2, 20}, {0, 0}, {1, 10}}, 1, Sort, 0, {{0, 0}, {1, 10}, {2, 20}}, 1},
        {"Sort keeps equal times in order", {{1, 1}, {0, 0}, {1, 2}}, 1, Sort, 0, {{0, 0}, {1, 1}, {1, 2}}, 1},
        {"Swap columns 1 and 2", {{0, 1, 2, 3}}, 3, Swap, 1, {{0, 1, 3, 2}}, 3},
        {"Delete column 0", {{0, 1, 2, 3}, {5, 4, 5, 6}}, 3, Delete, 0, {{0, 2, 3}, {5, 5, 6}}, 2},
        {"Clone column 0 over the last", {{0, 1, 2, 3}, {5, 4, 5, 6}}, 3, Clone, 0, {{0, 1, 2, 1}, {5, 4, 5, 4}}, 3},
        {"Delete the only column", {{0, 1}}, 1, Delete, 0, {{0}}, 0},
    };
    for (const Case& c : cases) {
        spline = make(c.keys, c.params);
        int32_t x = 0, y = 0;
        switch (c.button) {
        case AddKey: x = 229 + 32, y = 141; break;
        case AddParam: x = 293 + 32, y = 141; break;
        case Del: x = after_values(0), y = key_row(c.index); break;
        case Cl: x = after_values(1), y = key_row(c.index); break;
        case Sort: x = 133, y = after_keys(0); break;
        case Swap: x = 197 + 64 * c.index + 32, y = after_keys(0); break;
        case Delete: x = 165 + 64 * c.index + 32, y = after_keys(1); break;
        case Clone: x = 165 + 64 * c.index + 32, y = after_keys(2); break;
        }
        ui.click(x, y);
        EXPECT_EQ(keys_of(spline), c.after) << c.what;
        EXPECT_EQ(spline_param_count(spline), int32_t(c.params_after)) << c.what;
    }
}

TEST_F(SplineEditorTest, KeyValuesAreFieldsOfTheirFloat) {
    spline = make({{0, 0}}, 1);
    ui.frame();
    ui.drag(101 + 64 + 32, key_row(0), 1024, 0);  // 1024 steps of the 16-bit code from 0
    EXPECT_EQ(keys_of(spline), (Keys{{0, 1.0f}}));
}

// Fly held with the mouse moved 360 pixels right: the yaw (value 3) turns by a tenth of a
// turn at the default mouse sensitivity; a key with fewer values flies what it has.
TEST_F(SplineEditorTest, FlySteersTheKeysCameraValuesWhileHeld) {
    editor::state().reset();
    set_key_held_query([](uint32_t) { return false; });
    struct Case {
        uint32_t params;
        Keys after;
    };
    const Case cases[] = {
        {5, {{7, 1, 2, 3, 0.1f, 0.25f}}},
        {2, {{7, 1, 2}}},
    };
    for (const Case& c : cases) {
        spline = c.params == 5 ? make({{7, 1, 2, 3, 0, 0.25f}}, 5) : make({{7, 1, 2}}, 2);
        ui.frame();
        ui.drag(after_values(2), key_row(0), 360, 0);
        const Keys got = keys_of(spline);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].size(), c.after[0].size());
        for (size_t j = 0; j < got[0].size(); ++j) EXPECT_NEAR(got[0][j], c.after[0][j], 1e-6) << c.params << " " << j;
    }
    set_key_held_query(nullptr);
}

}  // namespace
}  // namespace editor_test
