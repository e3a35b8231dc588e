// The player's rebuilt operators against the document that was exported: the same types
// in the same visit order, the same links, parameters, texts, splines and animations.
#include "player_fixture.h"

#include <map>

#include "export/export_streams.h"
#include "operators/spline/spline.h"

namespace {

class RoundTrip : public PlayerFixture {
protected:
    // Rebuilds dir/test.exp with a function table of `functions` entries.
    void rebuild(size_t functions) {
        ExportBlob blob;
        std::string error;
        ASSERT_TRUE(read_export_blob(read_file("test.exp"), blob, error)) << error;
        scripts.assign(functions, ExportedScript{});
        ASSERT_TRUE(rebuild_graph(blob, scripts, graph, error)) << error;
        ASSERT_TRUE(validate_roots(graph, error)) << error;
    }

    // Every visit of the document's export walk against the player's.
    void expect_same_graph() {
        Operator* roots[2] = {find_operator(":loader", nullptr), find_operator(":root", nullptr)};
        ASSERT_TRUE(roots[0] && roots[1]);
        ParameterBlock* blocks[2] = {roots[0]->get_block(), roots[1]->get_block()};
        ExportStreams walk;
        export_graph(walk, blocks);
        ASSERT_EQ(walk.visits.size(), graph.visits.size());
        std::map<const ParameterBlock*, size_t> doc_index;
        std::map<const Operator*, size_t> player_index;
        for (size_t i = 0; i < walk.visits.size(); ++i) {
            if (walk.visits[i]) doc_index.emplace(walk.visits[i], i);
            player_index.emplace(graph.visits[i], i);
        }
        for (size_t i = 0; i < walk.visits.size(); ++i) {
            const ParameterBlock* d = walk.visits[i];
            const Operator& p = *graph.visits[i];
            if (!d) {
                EXPECT_NE(player_index.at(&p), i) << "visit " << i << " is a repeat in the export";
                continue;
            }
            SCOPED_TRACE(std::string("visit ") + std::to_string(i) + " " + d->op.type.name);
            EXPECT_EQ(p.block.type_code & 0xFFFF, d->type_code & 0xFFFF);
            EXPECT_EQ(&p.type, &d->op.type);
            ASSERT_EQ(p.block.input_count, d->input_count);
            for (int k = 0; k < d->input_count; ++k)
                EXPECT_EQ(player_index.at(&p.block.inputs[k]->op), doc_index.at(d->inputs[k])) << "input " << k;
            expect_same_parameters(d->op, p);
            ASSERT_EQ(p.block.anim_count, d->anim_count);
            for (int k = 0; k < d->anim_count; ++k) {
                EXPECT_EQ(p.block.anims[k].target, d->anims[k].target);
                EXPECT_EQ(p.block.anims[k].channel, d->anims[k].channel);
                EXPECT_EQ(p.block.anims[k].amplitude_code, d->anims[k].amplitude_code);
                EXPECT_EQ(p.block.anims[k].base, d->anims[k].base);
            }
        }
    }

    void expect_same_parameters(Operator& d, const Operator& p) {
        if (!d.block.layout) return;
        restore_bases(d.block);
        const uint8_t* layout = d.block.layout;
        for (size_t at = 0; layout[at] != LC_END;) {
            const size_t size = layout[at] == LC_SKIP8 ? 8 : 1;
            if (layout[at] <= LC_BYTE_PLAIN) {
                EXPECT_EQ(p.runtime_area[at], d.runtime_area[at]) << "runtime byte " << at;
            }
            at += size;
        }
        for (const ParamDescriptor* r = d.descriptors; r->type != PT_END; ++r) {
            if (r->type == PT_SPLINE) {
                EXPECT_EQ(*row_spline(p, *r), *row_spline(d, *r)) << r->label;
            }
            if (r->type != PT_TEXT) continue;
            const bool code = r->text == TextKind::EngineCode || r->text == TextKind::Layer2DCode;
            if (!code) {
                EXPECT_EQ(row_text(p, *r)->lines, row_text(d, *r)->lines) << r->label;
                continue;
            }
            // Each script's row calls its function: numbered in page and list order. A
            // script that got no function holds no code (not the code of another).
            const auto* slot = static_cast<const ScriptCodeSlot*>(row_compiled(p, *r));
            if (!translated(d, *r)) {
                EXPECT_EQ(slot, nullptr) << r->label;
                continue;
            }
            ASSERT_NE(slot, nullptr) << r->label;
            EXPECT_EQ(slot->native.call, call_exported_script);
            EXPECT_EQ(exported_script_number(*slot), script_number(d));
        }
    }
    // The function number a script row got: translated rows (those starting with their
    // parameter list) count up in page and list order; the others get none.
    static bool translated(const Operator& op, const ParamDescriptor& r) {
        const bool code = r.type == PT_TEXT && (r.text == TextKind::EngineCode || r.text == TextKind::Layer2DCode);
        if (!code) return false;
        const std::string text = script_join_lines(*row_text(op, r));
        const size_t start = text.find_first_not_of(" \t\n");
        return start != std::string::npos && text[start] == '(';
    }
    static size_t script_number(const Operator& op) {
        size_t n = 0;
        for (const auto& page : document().pages)
            for (const auto& other : page->operators)
                for (const ParamDescriptor* r = other->descriptors; r && r->type != PT_END; ++r) {
                    if (other.get() == &op && r->type == PT_TEXT) return translated(op, *r) ? n : 0;
                    n += translated(*other, *r);
                }
        return n;
    }

    std::vector<ExportedScript> scripts;
    PlayerGraph graph;
};

TEST_F(RoundTrip, SmallDemoWithScriptsCameraAndAnimation) {
    build_small_demo();
    ASSERT_TRUE(export_document());
    rebuild(2);
    expect_same_graph();
    EXPECT_EQ(graph.roots[0]->type.name, std::string("VidTex"));
    EXPECT_EQ(graph.roots[1]->type.name, std::string("Demo"));
}

// Two roots sharing an operator and a diamond below it (repeats and links), and every
// kind of parameter: bytes, 16-bit values, floats, mode bytes, texts, a spline, channel
// operators and animations.
TEST_F(RoundTrip, SharedInputsTextsSplinesAndChannelOperators) {
    Operator* clouds = put("Clouds", 4, 3, 8);
    animate(*clouds, "Color 1", 2, 5, -0.75f);
    animate(*clouds, "Color 1", 0, 0, 2.0f);
    put("Blur", 4, 4);
    put("RotZoom", 8, 4);
    set(*put("tex.Add", 4, 5, 8), "Mode", 0, 3);
    Operator* text = put("Text", 12, 5);
    set_text(*text, "Text", "two\nlines");
    set_text(*text, "Font name", "DejaVu Sans");
    set(*text, "Position", 1, 300);
    put("Glow", 16, 5);
    put("Blend", 4, 6, 16);
    put("VidTex", 4, 7, 4, ":loader");
    put("MatPass", 4, 8);
    put("Material", 4, 9);
    // The editor runs a script with a comment before its parameter list; the export
    // cannot make a function of it. It comes before the Engine's, function 0.
    Operator* layer = put("Layer2D", 4, 10);
    set_text(*layer, "Code", "// ripple\n(&x, &y, &u, &v, a, b, c, d)\nreturn 0;\n");
    ASSERT_NE(row_compiled(*layer, row(*layer, "Code")), nullptr) << script_error();

    put("TestModel", 0, 7);
    Operator* spline = put("Spline", 0, 8);
    SplineWords* words = row_spline(*spline, row(*spline, "Spline"));
    ASSERT_TRUE(spline_edit(*words, -1, -1, true, true));
    ASSERT_TRUE(spline_edit(*words, -1, -1, true, true));
    spline_set_key_time(*words, 1, 2.5f);
    spline_set_key_value(*words, 1, 0, -4.0f);
    Operator* channel = put("ChannelAnim", 0, 9);
    set(*channel, "Amplitude", 0, 3.5);
    set(*channel, "Channel", 0, 12);
    Operator* time = put("Time", 0, 10);
    set(*time, "Length", 0, 16);
    Operator* engine = put("Engine", 0, 11, 8);
    set_text(*engine, "Code", "()\ngather(0, 1);\nreturn 1;\n");
    put("Demo", 0, 12, 4, ":root");
    relink_document();
    ASSERT_EQ(find_operator(":root", nullptr)->state, STATE_VALID);
    ASSERT_TRUE(export_document());
    rebuild(1);
    expect_same_graph();
    EXPECT_EQ(graph.operators.size(), 17u);
    EXPECT_EQ(graph.visits.size(), 19u);  // Clouds again below RotZoom, the VidTex below the MatPass
}

}  // namespace
