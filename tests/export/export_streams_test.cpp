// The graph walk into the nineteen streams, the parameters by layout code, animations, the
// error marker and the blob.
#include "export_fixture.h"

#include <cstring>

#include "document/flt16.h"
#include "export/export_streams.h"

namespace {

using Bytes = std::vector<uint8_t>;

// walk collects each root's parameter block in the order given and runs export_graph once over
// them into a fresh ExportStreams; repeated or shared roots are passed through unchanged.
class ExportStreamsTest : public ExportFixture {
protected:
    ExportStreams walk(std::vector<Operator*> roots) {
        std::vector<ParameterBlock*> blocks;
        for (Operator* op : roots) blocks.push_back(op->get_block());
        ExportStreams streams;
        export_graph(streams, blocks);
        return streams;
    }
};

TEST_F(ExportStreamsTest, SingleFlatByteForByte) {
    Operator* flat = put(513, 0, 0);
    // For i = 0..3 the values become 0x11, 0x22, 0x33 and 0x44; sync_parameters then carries them
    // into the block the walk reads.
    for (int i = 0; i < 4; ++i) flat->values[i] = static_cast<uint8_t>(0x11 * (i + 1));
    sync_parameters(*flat);
    Bytes blob;
    append_blob(walk({flat}), blob);

    // Stream lengths, then every label and its bytes.
    const Bytes lengths = {1, 1, 1, 1, 1, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    // The blob is nineteen 4-byte lengths, then each stream's 16-byte label followed by that
    // stream's bytes; with one Flat only the bytes stream holds more than one byte.
    const char* labels[kStreamCount] = {
        "roots[0]--------", "roots[1]--------", "op_ids[0]-------", "op_ids[1]-------", "op_n_children---",
        "flt16[0]--------", "flt16[1]--------", "bytes-----------", "words[0]--------", "words[1]--------",
        "dwords[0]-------", "dwords[1]-------", "dwords[2]-------", "dwords[3]-------", "modebytes-------",
        "links[0]--------", "links[1]--------", "n_anims---------", "code_bytes------"};
    const std::vector<Bytes> contents = {{0x00}, {0x00}, {0x01}, {0x02}, {0x00}, {}, {}, {0x11, 0x22, 0x33, 0x44},
                                         {}, {}, {}, {}, {}, {}, {}, {}, {}, {0x00}, {}};
    Bytes expected;
    // Each length is written low byte first in four bytes; every length here is below 256, so its
    // upper three bytes are zero.
    for (uint8_t n : lengths) expected.insert(expected.end(), {n, 0, 0, 0});
    for (int i = 0; i < kStreamCount; ++i) {
        expected.insert(expected.end(), labels[i], labels[i] + 16);
        expected.insert(expected.end(), contents[i].begin(), contents[i].end());
    }
    EXPECT_EQ(blob, expected);
}

// With no roots: 19 × 4 = 76 bytes of zero lengths plus 19 × 16 = 304 bytes of labels gives 380,
// and blob_size must predict that figure without building the blob.
TEST_F(ExportStreamsTest, EmptyExportIsHeaderAndLabelsOnly) {
    ExportStreams streams;
    export_graph(streams, {});
    Bytes blob;
    append_blob(streams, blob);
    EXPECT_EQ(blob.size(), 380u);
    EXPECT_EQ(blob_size(streams), 380u);
    EXPECT_EQ(Bytes(blob.begin(), blob.begin() + 76), Bytes(76, 0));
    // Skipping the 76 length bytes and the first 18 labels leaves only the last label, since every
    // stream is empty.
    EXPECT_EQ(std::string(blob.begin() + 76 + 18 * 16, blob.end()), "code_bytes------");
}

// Expected 16-bit values of the roots, operator ids and links streams, which the test splits into
// a low-byte stream and a high-byte stream; n_children is compared byte for byte.
struct GraphCase {
    std::vector<uint16_t> roots, op_ids, links;
    Bytes n_children;
};

TEST_F(ExportStreamsTest, SharedOperatorsBecomeRepeatsWithLinks) {
    // Page: D spans two columns; B (Blur) and C (Color) stand on it; A (Add) on both.
    Operator* d = put(513, 0, 0, 8);
    Operator* b = put(521, 0, 1, 4);
    Operator* c = put(517, 4, 1, 4);
    Operator* a = put(514, 0, 2, 8);
    // relink_document connects the operators just placed before any walk; the assert stops the
    // test if A did not end up valid.
    relink_document();
    ASSERT_EQ(a->state, STATE_VALID);

    // In the diamond, A reaches D through both B and C, so the walk writes D once in full and a
    // second time as kRepeatOpId with one link; the other cases share D between two roots or pass
    // the same root twice.
    const struct {
        const char* what;
        std::vector<Operator*> roots;
        GraphCase expect;
    } cases[] = {
        {"diamond", {a}, {{0}, {0x0202, 0x0209, 0x0201, 0x0205, kRepeatOpId}, {2}, {2, 1, 0, 1}}},
        {"two roots sharing D", {b, d}, {{0, 1}, {0x0209, 0x0201, kRepeatOpId}, {1}, {1, 0}}},
        {"a root repeated", {c, c}, {{0, 0}, {0x0205, 0x0201, kRepeatOpId}, {0}, {1, 0}}},
    };
    for (const auto& t : cases) {
        const ExportStreams s = walk(t.roots);
        Bytes roots, op_ids, links;
        // All low bytes come first, then all high bytes: for example {0x0202, 0x0209} becomes
        // {0x02, 0x09, 0x02, 0x02}.
        auto split = [](const std::vector<uint16_t>& values, Bytes& low_high) {
            Bytes low, high;
            for (uint16_t v : values) { low.push_back(v & 0xFF); high.push_back(v >> 8); }
            low_high = low;
            low_high.insert(low_high.end(), high.begin(), high.end());
        };
        split(t.expect.roots, roots);
        split(t.expect.op_ids, op_ids);
        split(t.expect.links, links);
        // joined assumes each high-byte stream directly follows its low-byte stream in Stream, so
        // low + 1 names its pair.
        auto joined = [&](Stream low) {
            Bytes both = s[low];
            const Bytes& high = s[static_cast<Stream>(static_cast<int>(low) + 1)];
            both.insert(both.end(), high.begin(), high.end());
            return both;
        };
        EXPECT_EQ(joined(Stream::Roots0), roots) << t.what;
        EXPECT_EQ(joined(Stream::OpIds0), op_ids) << t.what;
        EXPECT_EQ(joined(Stream::Links0), links) << t.what;
        EXPECT_EQ(s[Stream::OpNChildren], t.expect.n_children) << t.what;
    }
}

// The same roots walked once with the hash map and once with find_repeats_by_search set must fill
// identical bytes, so either way of finding repeats gives the same export.
TEST_F(ExportStreamsTest, SearchAndHashMapFindTheSameRepeats) {
    Operator* d = put(513, 0, 0, 8);
    put(521, 0, 1, 4);
    put(517, 4, 1, 4);
    Operator* a = put(514, 0, 2, 8);
    relink_document();
    ExportStreams by_map, by_search;
    by_search.find_repeats_by_search = true;
    ParameterBlock* roots[] = {a->get_block(), d->get_block()};
    export_graph(by_map, roots);
    export_graph(by_search, roots);
    EXPECT_EQ(by_map.bytes, by_search.bytes);
}

TEST_F(ExportStreamsTest, AnimationsFollowTheOperatorsOwnValues) {
    Operator* light = put(0x10008, 0, 0);  // Position xyz, Intensity (floats); Color bgra, Id (bytes)
    light->values[16] = 0xAB;              // Color.b
    sync_parameters(*light);
    // Offsets 4 and 20 reach the words streams as the animations' targets, low bytes in Words0 and
    // high bytes in Words1.
    add_animation(*light, 4);   // Position.y
    add_animation(*light, 20);  // Id
    light->block.anims[0].channel = 3;
    light->block.anims[0].amplitude = 2.0f;
    light->block.anims[1].channel = 7;
    light->block.anims[1].amplitude = 0.5f;
    // capture_bases records the values before channels 3 and 7 move them; the expected streams
    // still hold 0 for Id, so the export writes these captured values and not the animated ones.
    capture_bases(light->block);
    channels()[3] = 10.0f;
    channels()[7] = 100.0f;
    apply_animations(light->block);  // the export must see the edited values again

    const ExportStreams s = walk({light});
    EXPECT_EQ(s[Stream::NAnims], Bytes{2});
    // Color.b 0xAB and the rest of the colour, Id 0, then one byte per animation holding its
    // channel, 3 and 7.
    EXPECT_EQ(s[Stream::Bytes], (Bytes{0xAB, 0xFF, 0xFF, 0xFF, 0x00, 3, 7}));
    EXPECT_EQ(s[Stream::Words0], (Bytes{4, 20}));
    EXPECT_EQ(s[Stream::Words1], (Bytes{0, 0}));
    // Four zero floats, Intensity 1.0, then the amplitudes 2.0 and 0.5.
    EXPECT_EQ(s[Stream::Flt16_0], (Bytes{0, 0, 0, 0x00, 0x00, 0x00}));
    // Each flt16 value is split like the other 16-bit streams: low bytes in Flt16_0, high bytes in
    // Flt16_1.
    EXPECT_EQ(s[Stream::Flt16_1], (Bytes{0, 0, 0, 0x04, 0x08, 0x02}));
}

// Blur and Camera put their hidden Mode byte in modebytes instead of bytes; ChannelAnim and Time
// keep their mode bytes in bytes, leaving modebytes empty.
TEST_F(ExportStreamsTest, HiddenBytesAreModeBytesExceptChannelAnimsAndTimesMode) {
    const struct {
        int32_t id;
        Bytes bytes, mode_bytes;
    } cases[] = {
        {521, {0x10, 0x10}, {0x03}},       // Blur: hidden Mode (set to 3 below), Width, Amp
        {0x10007, {0x00}, {0x01}},         // Camera: Id, hidden Mode
        {0xFFFC, {0x00, 0x00}, {}},        // ChannelAnim: Mode and Channel are plain bytes
        {0xFFFB, {0x00, 0x00, 0x00}, {}},  // Time: Mode, Chan in, Chan out
    };
    for (const auto& c : cases) {
        // The document is reset for each case, so the walk sees only the one operator just placed.
        document().reset();
        Operator* op = put(c.id, 0, 0);
        // Only Blur's Mode is set, through edit byte 0, so its modebytes entry shows a value the
        // test chose.
        if (c.id == 521) set_edit_byte(*op, 0, 3);
        const ExportStreams s = walk({op});
        EXPECT_EQ(s[Stream::Bytes], c.bytes) << c.id;
        EXPECT_EQ(s[Stream::ModeBytes], c.mode_bytes) << c.id;
    }
}

TEST_F(ExportStreamsTest, UnknownLayoutCodeWritesTheErrorMarkerAndStops) {
    Operator* blur = put(521, 0, 1);
    Operator* flat = put(513, 0, 0);
    relink_document();
    // The layout carries code 9, which the walk does not know: it writes the err marker into
    // code_bytes, keeps only Blur's first byte, adds nothing for Flat, writes no animation count
    // and sets parameter_error.
    const uint8_t bad_layout[] = {1, 9, 1, LC_END};
    blur->block.layout = bad_layout;
    const ExportStreams s = walk({blur, flat});
    EXPECT_EQ(s[Stream::CodeBytes], (Bytes{'e', 'r', 'r', 0x09, 0x02, 0x01, 0x00}));
    EXPECT_EQ(s[Stream::Bytes].size(), 1u);  // Blur's first byte; nothing of Flat
    EXPECT_TRUE(s[Stream::NAnims].empty());
    EXPECT_TRUE(s.parameter_error);
}

// Each operator writes one length into Dwords0 and that many bytes into code_bytes: 4 for the
// engine, 5 + 1 = 6 for "Sans" with its zero plus the empty text's lone zero, 0 for the comment, 8
// for the spline.
TEST_F(ExportStreamsTest, EightByteElementsHoldTheirLengthAndBytes) {
    Operator* engine = put(1537, 0, 0);
    Operator* text = put(524, 0, 1);
    Operator* comment = put(0xFFFD, 0, 2);
    Operator* spline = put(0x1000B, 0, 3);
    set_text(*text, "Font name", {"Sans"});
    set_text(*text, "Text", {});
    set_text(*comment, "Comment", {"not exported"});
    // Every spline row becomes P = 1, K = 0, two 32-bit words, so the spline exports 8 bytes.
    for (const ParamDescriptor* r = spline->descriptors; r->type != PT_END; ++r)
        if (r->type == PT_SPLINE) *row_spline(*spline, *r) = {1, 0};  // P = 1, K = 0
    // Only the engine's code is compiled with export_mode on; its second set_text replaces the
    // first, so the walk writes the second compilation's number, 1, as four bytes.
    script_export().export_mode = true;
    set_text(*engine, "Code", {"(a)", "clear(a, 0);"});
    set_text(*engine, "Code", {"()", "gather(1, 2);"});  // the second translation: number 1
    script_export().export_mode = false;

    const struct {
        const char* what;
        Operator* op;
        Bytes dwords0, code;
    } cases[] = {
        {"Engine code: the function number", engine, {4}, {1, 0, 0, 0}},
        {"Text strings with their zero; empty is one byte", text, {5, 1}, {'S', 'a', 'n', 's', 0, 0}},
        {"Comment: no compiler, no bytes", comment, {0}, {}},
        {"Spline: its words", spline, {8}, {1, 0, 0, 0, 0, 0, 0, 0}},
    };
    // Each operator is walked alone, so the streams hold only its own elements.
    for (const auto& t : cases) {
        const ExportStreams s = walk({t.op});
        EXPECT_EQ(s[Stream::Dwords0], t.dwords0) << t.what;
        EXPECT_EQ(s[Stream::CodeBytes], t.code) << t.what;
    }
}

}  // namespace
