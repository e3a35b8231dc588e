// The panel manager: templates, the list and its raise queue, focus, moving, resizing,
// scrolling, hiding and the full-screen "Render" mode.
#include "ui/ui_fixture.h"
#include "ui/ui_widgets.h"
#include "platform/window/keys.h"

#include <array>
#include <cstdio>

namespace ui_test {
namespace {

using window::VK_ESCAPE;
using window::VK_F1;
using window::VK_TAB;

// Packs a panel's place and size as {x, y, width, height}, so a whole rectangle can be compared in
// one expectation.
std::array<int32_t, 4> rect(const UiPanel& p) { return {p.x, p.y, p.width, p.height}; }

// A new panel takes the first template whose name its own name starts with. "OpParams 2" gets the
// OpParams place and key. "TextEdit" and "Rend" start with no template name, so they fall back to
// the rectangle (100, 100, 400, 400) and key 0.
TEST_F(UiTest, NewPanelsTakeTheirTemplateByNamePrefix) {
    struct Case { const char* name; std::array<int32_t, 4> rect; uint32_t key; };
    const Case cases[] = {
        {"Render", {32, 32, 399, 399}, VK_F1 + 4},   {"OpEdit", {32, 464, 991, 303}, VK_F1 + 2},
        {"Main", {768, 32, 255, 400}, VK_F1},        {"AddOp", {608, 32, 128, 401}, 0},
        {"PageList", {512, 32, 128, 400}, VK_F1 + 1}, {"OpParams", {735, 32, 289, 400}, VK_F1 + 3},
        {"Select", {480, 64, 128, 256}, 0},          {"OpParams 2", {735, 32, 289, 400}, VK_F1 + 3},
        {"TextEdit", {100, 100, 400, 400}, 0},       {"Rend", {100, 100, 400, 400}, 0},
    };
    Probe probe;
    for (const Case& c : cases) {
        const UiPanelTemplate& t = ui_panel_template(c.name);
        EXPECT_EQ(t.key, c.key) << c.name;
        // The state is cleared before each open because opening returns an existing panel whose
        // name starts with the requested one. Without the reset, "Rend" would return the "Render"
        // panel opened earlier instead of a new panel at the default place.
        ui_state().reset();
        UiPanel* p = open(probe, c.name);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(rect(*p), c.rect) << c.name;
        EXPECT_STREQ(p->name, c.name);
    }
}

TEST_F(UiTest, OpeningFindsAPanelByPrefixAndRaisesItAtTheEndOfTheFrame) {
    Probe a, b;
    UiPanel* main = open(a, "Main");
    UiPanel* list = open(b, "PageList");
    // Opening appends the panel to the list and only queues a raise. Until the frame runs, the
    // order is the opening order; the frame then applies the raises in turn, which leaves the last
    // opened panel in front.
    EXPECT_EQ(order(), (std::vector<std::string>{"Main", "PageList"}));  // not drawn yet
    ui.frame();
    EXPECT_EQ(order(), (std::vector<std::string>{"PageList", "Main"}));
    EXPECT_EQ(a.calls, 1);  // drawn in the frame they were opened before
    EXPECT_EQ(b.calls, 1);
    Probe c;
    // A name that is a prefix of an open panel's name returns that panel instead of adding one. It
    // also hands the panel the new user data and queues another raise, which brings Main to the
    // front again in the next frame.
    EXPECT_EQ(ui_open_panel(&c, probe_body, "Ma", nullptr, nullptr), main);  // prefix of "Main"
    EXPECT_EQ(main->user_data, &c);
    ui.frame();
    EXPECT_EQ(order(), (std::vector<std::string>{"Main", "PageList"}));
    EXPECT_NE(list, nullptr);
}

TEST_F(UiTest, LongNamesAreCutTo63Characters) {
    Probe probe;
    const std::string name(100, 'n');
    // A name of 100 characters is kept only up to its first 63 characters.
    UiPanel* p = open(probe, name.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p->name), name.substr(0, 63));
}

TEST_F(UiTest, At128PanelsFurtherOpeningsAreIgnored) {
    Probe probe;
    char name[16];
    // There are 130 opens against a 128-panel limit: the first 128 get panels and the last two get
    // null. The count stays at 128 through the next frame as well.
    for (int i = 0; i < 130; ++i) {
        std::snprintf(name, sizeof name, "Panel%03d", i);
        UiPanel* p = open(probe, name);
        EXPECT_EQ(p != nullptr, i < 128) << name;
    }
    EXPECT_EQ(ui_state().panel_count, 128);
    ui.frame();
    EXPECT_EQ(ui_state().panel_count, 128);
}

TEST_F(UiTest, At16RaisesPerFrameFurtherRequestsAreIgnored) {
    Probe probe;
    char name[16];
    // Twenty new panels queue twenty raises in one frame, but only 16 are taken. Panel01..Panel16
    // are raised in turn, so Panel16 ends in front and Panel01 sixteenth, while Panel17..Panel20
    // stay behind them in opening order.
    for (int i = 1; i <= 20; ++i) {
        std::snprintf(name, sizeof name, "Panel%02d", i);
        open(probe, name);
    }
    ui.frame();
    const auto names = order();
    EXPECT_EQ(names.front(), "Panel16");  // the last raise applied
    EXPECT_EQ(names[15], "Panel01");
    EXPECT_EQ((std::vector<std::string>(names.begin() + 16, names.end())),
              (std::vector<std::string>{"Panel17", "Panel18", "Panel19", "Panel20"}));
    // The queue is empty again: a new frame raises once more.
    ui_raise_panel_by_name("Panel20");
    // Raising by name, unlike opening, matches whole names only: "Panel2" raises nothing, and
    // Panel20 from the line above ends in front.
    ui_raise_panel_by_name("Panel2");  // exact names only
    ui.frame();
    EXPECT_EQ(order().front(), "Panel20");
}

TEST_F(UiTest, TheFocusIsTheFrontPanelUnderTheMouseUnlessAModalPanelIsOnTop) {
    Probe back, front, modal;
    open(back, "Back");    // default rectangle (100, 100, 400, 400)
    open(front, "Front");
    UiPanel* m = open(modal, "Modal");
    // At x 600 Modal covers x 600..1000 beside the other two, so the mouse can be over Modal alone
    // or over Front and Back together.
    m->x = 600;
    ui.frame();  // order: Modal, Front, Back
    // Each probe's mode is what its body last saw: 1 for the panel that has the focus and 2 for
    // the others, as the cases below expect.
    struct Case { bool on_top, modal; int32_t x, y; int mode; };
    const Case cases[] = {
        {false, false, 300, 300, 2},  // over Front (Modal lies at x 600..1000)
        {false, false, 700, 300, 1},
        {false, false, 100, 500, 2},  // the edge of Front and Back belongs to the front one
        {true, false, 300, 300, 2},
        {true, true, 300, 300, 1},    // modal takes the focus wherever the mouse is
        {false, true, 300, 300, 2},   // modal without on_top does nothing
    };
    for (const Case& c : cases) {
        m->on_top = c.on_top;
        m->modal = c.modal;
        ui.frame({.x = c.x, .y = c.y});
        // Front lies over Back: only one of them can have the focus.
        EXPECT_EQ(modal.mode, c.mode) << c.x << "," << c.y << " on_top " << c.on_top;
        EXPECT_EQ(back.mode, 2);
        // Front has the focus exactly when Modal does not, because every case puts either Modal or
        // Front first.
        EXPECT_EQ(front.mode, c.mode == 1 ? 2 : 1) << c.x << "," << c.y;
    }
}

TEST_F(UiTest, OnTopPanelsAreDrawnAfterAllOthers) {
    std::vector<std::string> drawn;
    Probe a, b, c;
    a.body = [&] { drawn.push_back("A"); };
    b.body = [&] { drawn.push_back("B"); };
    c.body = [&] { drawn.push_back("C"); };
    open(a, "A");
    open(b, "B");
    open(c, "C");
    // After this frame the list reads C, B, A, front first. Drawing runs from back to front but
    // holds on-top panels to the end: B comes first, then the on-top panels in their own
    // back-to-front order, A before C.
    ui.frame();  // order C, B, A
    ui_find_panel("C")->on_top = true;
    ui_find_panel("A")->on_top = true;
    drawn.clear();
    ui.frame();
    EXPECT_EQ(drawn, (std::vector<std::string>{"B", "A", "C"}));
}

TEST_F(UiTest, LeftDragOnTheTitleBarMovesThePanelOnScreenAndTheFrozenCursorWithIt) {
    // The 400 x 400 panel on the 1024 x 768 screen stops at x 0..623 (1023 - 400) and y 0..367
    // (767 - 400).
    struct Case { int32_t dx, dy; std::array<int32_t, 2> at; };
    const Case cases[] = {
        {-30, 20, {70, 120}},
        {-500, -500, {0, 0}},      // clamped at the top-left
        {2000, 2000, {623, 367}},  // ends before the right and bottom edges
    };
    Probe probe;
    UiPanel* p = open(probe, "Panel");
    for (const Case& c : cases) {
        p->x = p->y = 100;
        ui.frame();
        // The press at (150, 108) lands in the title bar, which covers y 100..116 of a panel at y
        // 100; press bit 1 is the left button.
        ui.frame({.x = 150, .y = 108, .press = 1});
        ui.frame({.dx = c.dx, .dy = c.dy});
        EXPECT_EQ((std::array<int32_t, 2>{p->x, p->y}), c.at) << c.dx << "," << c.dy;
        // The cursor is moved by the same amount as the panel, so it keeps its spot on the title
        // bar even where clamping cut the drag short.
        EXPECT_EQ(shell().mouse_x, 150 + p->x - 100);
        EXPECT_EQ(shell().mouse_y, 108 + p->y - 100);
        EXPECT_EQ(shell().mouse_dx, 0);  // consumed
        ui.frame({.release = 1});
    }
}

TEST_F(UiTest, RightDragOnTheTitleBarResizesAndPanelsAtTheRightOrBottomEdgeGrowAway) {
    struct Case { const char* what; std::array<int32_t, 4> start; int32_t dx, dy; std::array<int32_t, 4> end; };
    // Sizes stop at 64 x 32 at the small end and at the screen's last pixel at the large end (923
    // = 1023 - 100, 667 = 767 - 100). A panel whose right edge lies on x 1023 (623 + 400) or
    // bottom edge on y 767 (467 + 300) keeps that edge fixed and moves the opposite one. For
    // example, dx -50 gives x 573 and width 450.
    const Case cases[] = {
        {"free", {100, 100, 400, 400}, 50, 30, {100, 100, 450, 430}},
        {"smallest", {100, 100, 400, 400}, -1000, -1000, {100, 100, 64, 32}},
        {"ends before the edge", {100, 100, 400, 400}, 2000, 2000, {100, 100, 923, 667}},
        {"right edge grows left", {623, 100, 400, 300}, -50, 0, {573, 100, 450, 300}},
        {"right edge shrinks right", {623, 100, 400, 300}, 50, 0, {673, 100, 350, 300}},
        {"right edge, whole width", {623, 100, 400, 300}, -5000, 0, {0, 100, 1023, 300}},
        {"bottom edge grows up", {100, 467, 400, 300}, 0, -40, {100, 427, 400, 340}},
    };
    Probe probe;
    UiPanel* p = open(probe, "Panel");
    for (const Case& c : cases) {
        p->x = c.start[0], p->y = c.start[1], p->width = c.start[2], p->height = c.start[3];
        ui.frame();
        // Press bit 2 is the right button; the press lands 30 pixels in and 5 down, inside the
        // title bar.
        ui.frame({.x = p->x + 30, .y = p->y + 5, .press = 2});
        ui.frame({.dx = c.dx, .dy = c.dy});
        EXPECT_EQ(rect(*p), c.end) << c.what;
        // After the resize the cursor is put back on the title bar, 8 pixels below its top, and
        // horizontally no nearer than 8 pixels to either side.
        EXPECT_EQ(shell().mouse_y, p->y + 8) << c.what;
        EXPECT_GE(shell().mouse_x, p->x + 8) << c.what;
        EXPECT_LE(shell().mouse_x, std::max(p->x + 8, p->x + p->width - 8)) << c.what;
        ui.frame({.release = 2});
    }
}

TEST_F(UiTest, MiddleDragScrollsWithinTheContent) {
    Probe probe;
    // The body asks the layout for a 1000 x 1000 area, which the panel records as its content
    // size.
    probe.body = [] { ui_advance(1000, 1000); };
    UiPanel* p = open(probe, "Panel");
    ui.frame();
    ui.frame();
    EXPECT_EQ(p->content_width, 1000);
    EXPECT_EQ(p->content_height, 1000);
    struct Case { int32_t dx, dy, scroll_x, scroll_y; };
    // Press bit 4 is the middle button. Scrolling adds the drag and stops at 0 and at the largest
    // offsets for this content, 600 across and 617 down.
    const Case cases[] = {{30, 40, 30, 40}, {5000, 5000, 600, 617}, {-9000, -9000, 0, 0}};
    for (const Case& c : cases) {
        ui.frame({.x = 300, .y = 300, .press = 4});
        ui.frame({.dx = c.dx, .dy = c.dy});
        ui.frame({.release = 4});
        EXPECT_EQ(p->scroll_x, c.scroll_x);
        EXPECT_EQ(p->scroll_y, c.scroll_y);
        // The body's layout starts at the client corner minus the scroll.
        EXPECT_EQ(probe.layout.origin_x, 101 - c.scroll_x);
        EXPECT_EQ(probe.layout.origin_y, 117 - c.scroll_y);
    }
}

// Panel at (100, 100), 400 x 400: client x 101..498, y 117..498; the bars lie inside it
// along the right and bottom edges, 4 pixels wide, the thumb in the button colour.
TEST_F(UiTest, APanelWhoseContentReachesPastItsEdgesShowsABarWithThePartInView) {
    using Thumb = std::array<float, 4>;
    struct Case { const char* what; int32_t width, height, scroll_x, scroll_y; std::vector<Thumb> thumbs; };
    // The client area is 398 x 382, so content of exactly that size shows no bar. With 1000 rows
    // the vertical thumb spans y 117..263 at the top and 353..499 at the end, the same 146 pixels
    // slid down. With both bars, each thumb is a few pixels shorter than when alone.
    const Case cases[] = {
        {"content that fits", 398, 382, 0, 0, {}},
        {"taller, at the top", 100, 1000, 0, 0, {{495, 117, 499, 263}}},
        {"taller, scrolled to the end", 100, 1000, 0, 617, {{495, 353, 499, 499}}},
        {"wider, at the start", 1000, 100, 0, 0, {{101, 495, 260, 499}}},
        {"both: the bars meet short of the corner", 1000, 1000, 0, 0, {{495, 117, 499, 261}, {101, 495, 258, 499}}},
    };
    for (const Case& c : cases) {
        Probe probe;
        probe.body = [&] { ui_advance(c.width, c.height); };
        UiPanel* p = open(probe, "Panel");
        ui.frame();
        ui.frame();
        p->scroll_x = c.scroll_x;
        p->scroll_y = c.scroll_y;
        // Only the third frame's draws are kept, after the scroll offsets were set by hand, so the
        // thumbs reflect those offsets.
        device.forget_calls();
        ui.frame();
        std::vector<Thumb> thumbs;
        // The thumbs are the fills in the button colour, read back as {x0, y0, x1, y1}.
        for (const Quad& q : fills_of(device, ui_colour::button)) thumbs.push_back({q.x0, q.y0, q.x1, q.y1});
        EXPECT_EQ(thumbs, c.thumbs) << c.what;
    }
}

TEST_F(UiTest, WidgetsSeeTheMouseOnlyInTheFocusedPanelBelowItsTitleBar) {
    Probe probe;
    UiInput seen;
    probe.body = [&] { seen = ui_state().input; };
    open(probe, "Panel");
    ui.frame();
    struct Case { int32_t x, y; uint32_t press; bool live; };
    // The title bar ends at y 116, so y 117 is the first row widgets see. At x 600 the mouse is
    // outside the panel, and a middle press (bit 4) is withheld. In those cases the widgets get
    // mouse x -100 and no buttons.
    const Case cases[] = {{200, 200, 1, true}, {200, 116, 1, false}, {200, 117, 1, true},
                          {600, 200, 1, false}, {200, 200, 4, false}};
    for (const Case& c : cases) {
        ui.frame({.x = c.x, .y = c.y, .press = c.press});
        EXPECT_EQ(seen.mouse_x, c.live ? c.x : -100) << c.x << "," << c.y;
        EXPECT_EQ(seen.buttons, c.live ? c.press : 0u);
        EXPECT_EQ(seen.pressed, c.live ? c.press : 0u);
        EXPECT_EQ(shell().mouse_pressed, 0u);  // used up by the end of the frame
        ui.frame({.release = c.press});
    }
}

TEST_F(UiTest, EscapeHidesTheFocusedPanelAndTheBorderBringsItBack) {
    Probe probe;
    UiPanel* p = open(probe, "Panel");
    // At x 0 the panel's left side lies on the screen border, which is where the mouse brings a
    // hidden panel back.
    p->x = 0;
    ui.frame();
    // Escape hides the panel under the mouse and is used up, leaving last_key at 0.
    ui.frame({.x = 200, .y = 200, .key = VK_ESCAPE});
    EXPECT_TRUE(p->hidden);
    EXPECT_EQ(shell().last_key, 0u);
    const int calls = probe.calls;
    struct Case { int32_t x, y; bool back; };
    const Case cases[] = {
        {200, 200, false},  // inside, away from the border
        {0, 50, false},     // at the border, outside the rectangle
        {0, 200, true},     // at the border inside the rectangle
    };
    for (const Case& c : cases) {
        ui.frame({.x = c.x, .y = c.y});
        EXPECT_EQ(!p->hidden, c.back) << c.x << "," << c.y;
    }
    EXPECT_EQ(probe.calls, calls);  // not drawn while hidden
    // The last case showed the panel again, so this frame draws it.
    ui.frame();
    EXPECT_EQ(probe.calls, calls + 1);
    // Escape over another panel does not hide this one.
    Probe other;
    open(other, "Other")->x = 600;
    ui.frame();
    ui.frame({.x = 700, .y = 200, .key = VK_ESCAPE});
    EXPECT_FALSE(p->hidden);
    EXPECT_TRUE(ui_find_panel("Other")->hidden);
}

TEST_F(UiTest, TabShowsTheRenderPanelOnTheWholeScreenWithoutAFrame) {
    Probe render, main;
    open(render, "Render");
    open(main, "Main");
    ui.frame();
    // With the mouse over Render, Render gets the focus and keeps it once the interface is hidden.
    ui.frame({.x = 100, .y = 100});  // over Render
    EXPECT_EQ(render.mode, 1);
    device.forget_calls();
    // Tab hides the interface and is used up. In that frame only Render is drawn, so Main stays at
    // two calls while Render reaches three.
    ui.frame({.key = VK_TAB});
    EXPECT_FALSE(ui_state().visible);
    EXPECT_EQ(shell().last_key, 0u);
    EXPECT_EQ(main.calls, 2);
    EXPECT_EQ(render.calls, 3);
    EXPECT_EQ(render.mode, 1);  // it had the focus when the interface was last visible
    const UiLayout& l = render.layout;
    // Render's client area becomes the whole 1024 x 768 screen, and no title bar is filled.
    EXPECT_EQ((std::array<int32_t, 4>{l.client_left, l.client_top, l.client_width, l.client_height}),
              (std::array<int32_t, 4>{0, 0, 1024, 768}));
    EXPECT_TRUE(fills_of(device, ui_colour::title_bar).empty());
    // The real mouse reaches its widgets anywhere.
    UiInput seen;
    render.body = [&] { seen = ui_state().input; };
    // (900, 700) lies outside Render's window rectangle (32..431), yet the press reaches its
    // widgets.
    ui.frame({.x = 900, .y = 700, .press = 1});
    EXPECT_EQ(seen.mouse_x, 900);
    EXPECT_EQ(seen.pressed, 1u);
    ui.frame({.release = 1});
    // The second Tab shows the interface again, and Main is drawn in that same frame.
    ui.frame({.key = VK_TAB});
    EXPECT_TRUE(ui_state().visible);
    EXPECT_EQ(main.calls, 3);
}

TEST_F(UiTest, FunctionKeysRaiseTheirPanelAndShowTheInterface) {
    Probe main, list;
    UiPanel* m = open(main, "Main");
    open(list, "PageList");
    ui.frame();
    // Main is hidden, and then the whole interface is hidden with Tab, so F1 has both to undo.
    m->hidden = true;
    ui.frame({.key = VK_TAB});
    // F1 is Main's template key: it shows the interface, unhides Main, raises it and uses up the
    // key.
    ui.frame({.key = VK_F1});
    EXPECT_TRUE(ui_state().visible);
    EXPECT_FALSE(m->hidden);
    EXPECT_EQ(order().front(), "Main");
    EXPECT_EQ(shell().last_key, 0u);
    ui.frame({.key = VK_F1 + 1});
    EXPECT_EQ(order().front(), "PageList");
    ui.frame({.key = VK_F1 + 4});  // "Render" is not open: the key is still used up
    EXPECT_EQ(order().front(), "PageList");
}

TEST_F(UiTest, ForgetClearsThePointersOfPanelsThatReferToAnObject) {
    int object = 0, other = 0;
    // Each panel refers to &object in a different slot: a in user_data, b in data and c in
    // descriptor.
    UiPanel* a = ui_open_panel(&object, probe_body, "A", &other, &other);
    UiPanel* b = ui_open_panel(&other, probe_body, "B", &object, &other);
    UiPanel* c = ui_open_panel(&other, probe_body, "C", &other, &object);
    // A panel whose user_data or data is &object has all three pointers cleared, as a's data and
    // descriptor show, which held &other. c has &object only as its descriptor and keeps every
    // pointer.
    ui_forget(&object);
    EXPECT_EQ(a->user_data, nullptr);
    EXPECT_EQ(a->data, nullptr);
    EXPECT_EQ(a->descriptor, nullptr);
    EXPECT_EQ(b->user_data, nullptr);
    EXPECT_EQ(c->user_data, &other);  // only user_data and data are compared
    EXPECT_EQ(c->descriptor, &object);
}

TEST_F(UiTest, APanelDrawsItsFrameTitleAndCells) {
    Probe probe;
    open(probe, "Panel");
    ui.frame();
    device.forget_calls();
    ui.frame();
    // For the panel 400 wide at (100, 100), the title bar spans x 100..500 and y 100..116, with
    // the right and bottom values one past the last pixel as in fill_rect.
    const auto title = fills_of(device, ui_colour::title_bar);
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ((std::array<float, 4>{title[0].x0, title[0].y0, title[0].x1, title[0].y1}),
              (std::array<float, 4>{100, 100, 500, 116}));
    // The body and the three cells share the body colour.
    const auto grey = fills_of(device, ui_colour::body);
    // One body-colour fill covers the body below the title bar; of the other three, the second
    // starts at x 487.
    ASSERT_EQ(grey.size(), 4u);
    EXPECT_EQ((std::array<float, 4>{grey[0].x0, grey[0].y0, grey[0].x1, grey[0].y1}),
              (std::array<float, 4>{100, 116, 500, 500}));
    EXPECT_EQ(grey[1].x0, 487);
    // More than three edge-colour glyphs in the left part of the title bar show that the name
    // "Panel" is written there.
    EXPECT_GT(glyphs_in(device, ui_colour::edge, 100, 100, 200, 116), 3u);  // "Panel"
}

}  // namespace
}  // namespace ui_test
