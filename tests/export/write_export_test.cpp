// The include file, the blob file, the raw files, and when nothing is written.
#include "export_fixture.h"

#include "export/export_streams.h"
#include "export/write_export.h"
#include "music/music.h"
#include "support/disk_full.h"

namespace {

class WriteExportTest : public ExportFixture {
protected:
    // A valid ":loader" (Flat) and ":root" (Engine with a script, on a Camera) on two pages.
    Operator* make_demo() {
        put(513, 0, 0, 4, ":loader");
        put(0x10007, 0, 0, 4, "", 1);
        Operator* engine = put(1537, 0, 1, 4, ":root", 1);
        set_text(*engine, "Code", {"(&t)", "x = gather(t, 1);", "return x;"});
        relink_document();
        return engine;
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
            names.push_back(std::filesystem::relative(e.path(), dir).string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST(ByteArray, ThirtyTwoBytesPerLineAndAPartialLast) {
    std::vector<uint8_t> bytes(33);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 8);
    std::string out;
    append_byte_array(out, bytes);
    std::string expected = "\n\t";
    for (int i = 0; i < 32; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X,", i * 8);
        expected += hex;
    }
    expected += "\n\t0x00,\n};\n";  // 33 * 8 = 264 keeps its low byte
    EXPECT_EQ(out, expected);

    out.clear();
    append_byte_array(out, {});
    EXPECT_EQ(out, "\n};\n");
}

TEST_F(WriteExportTest, WritesTheIncludeFileTheBlobAndTheRawFiles) {
    Operator* engine = make_demo();
    ASSERT_EQ(engine->state, STATE_VALID);
    const ExportResult r = export_intro(dir);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.summary.visited, 3u);
    EXPECT_EQ(r.summary.repeats, 0u);
    EXPECT_EQ(r.summary.functions, 1u);

    const std::vector<uint8_t> blob = read_file("test.exp");
    EXPECT_EQ(blob.size(), r.summary.blob_bytes);
    std::string array;
    append_byte_array(array, blob);
    const std::string expected =
        "\n\ndouble __cdecl quill_function_0000(double &t)\n{\ndouble x;\n\nx = eng_gather(t, 1);\nreturn x;\n"
        "return 0;\n}\n"
        "\n\nvoid *quill_functions[] = {\n\tquill_function_0000,\n};\n"
        "\n\nunsigned char intro_data[] = {" + array +
        "\n\nunsigned int intro_types[] = {\n\t0x10007,\n\t0x20201,\n\t0x60601,\n};\n";
    EXPECT_EQ(read_text("export.inc"), expected);
    for (int i = 0; i < kStreamCount; ++i)
        EXPECT_TRUE(exists(std::string("raw/") + stream_name(static_cast<Stream>(i)))) << i;
    EXPECT_EQ(read_file("raw/code_bytes"), (std::vector<uint8_t>{0, 0, 0, 0}));  // function 0

    // The script holds machine code again, and nothing was left in export mode.
    EXPECT_FALSE(script_export().export_mode);
    for (const ParamDescriptor* r2 = engine->descriptors; r2->type != PT_END; ++r2)
        if (r2->type == PT_TEXT) {
            EXPECT_GT(script_code_bytes(row_compiled(*engine, *r2)).size(), 4u);
        }
}

// A script the export cannot make a function of (one not starting with its parameter
// list) leaves its row without code, rather than with a number another function has.
TEST_F(WriteExportTest, AScriptNotStartingWithItsParameterListGetsNoCode) {
    Operator* engine = make_demo();
    set_text(*engine, "Code", {"// first a note", "(&t)", "return t;"});
    const ExportResult r = export_intro(dir);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.summary.functions, 0u);
    EXPECT_EQ(r.summary.scripts_without_code, 1u);
    EXPECT_TRUE(read_file("raw/code_bytes").empty());
}

// The player runs only what the editor could compile: a text the compiler refuses gets no
// function, however C++ would read it.
TEST_F(WriteExportTest, AScriptThatDoesNotCompileGetsNoCode) {
    Operator* engine = make_demo();
    set_text(*engine, "Code", {"(&t, __cdecl)", "while __cdecl (1) {}"});
    const ExportResult r = export_intro(dir);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.summary.functions, 0u);
    EXPECT_EQ(r.summary.scripts_not_compiling, 1u);
    EXPECT_EQ(read_text("export.inc").find("__cdecl ("), std::string::npos);
    EXPECT_TRUE(read_file("raw/code_bytes").empty());
}

TEST_F(WriteExportTest, ProjectWithoutScriptsHasAnEmptyFunctionTable) {
    put(513, 0, 0, 4, ":loader");
    put(521, 0, 1, 4, ":root");
    relink_document();
    ASSERT_TRUE(export_intro(dir).ok);
    const std::string inc = read_text("export.inc");
    EXPECT_TRUE(inc.starts_with("\n\nvoid *quill_functions[] = {\n};\n\n\nunsigned char intro_data[] = {")) << inc;
}

// The list of the types the player must hold: each type once, as its row has it (a
// ChannelAnim over a texture is a texture in the graph, 0x2FFFC, but its type is 0xFFFC).
TEST_F(WriteExportTest, TheTypeListNamesEachUsedTypeOnceByItsRowsCode) {
    put(513, 0, 0, 4);
    Operator* anim = put(0xFFFC, 0, 1, 4, ":loader");
    put(513, 0, 2, 4);
    put(521, 0, 3, 4, ":root");
    relink_document();
    ASSERT_EQ(anim->block.type_code, 0x2FFFCu);
    ASSERT_TRUE(export_intro(dir).ok);
    const std::string inc = read_text("export.inc");
    EXPECT_TRUE(inc.ends_with("\n\nunsigned int intro_types[] = {\n\t0x0FFFC,\n\t0x20201,\n\t0x20209,\n};\n")) << inc;
}

TEST_F(WriteExportTest, ExportingTwiceGivesTheSameFiles) {
    make_demo();
    Operator* layer = put(0x1000A, 8, 0, 4, "", 1);
    set_text(*layer, "Code", {"(&x, &y)", "y = x * 2;"});
    ASSERT_TRUE(export_intro(dir).ok);
    const std::string first_inc = read_text("export.inc");
    const std::vector<uint8_t> first_blob = read_file("test.exp");
    ASSERT_TRUE(export_intro(dir).ok);
    EXPECT_EQ(read_text("export.inc"), first_inc);
    EXPECT_EQ(read_file("test.exp"), first_blob);
    EXPECT_NE(first_inc.find("quill_function_0001"), std::string::npos);
    EXPECT_EQ(first_inc.find("quill_function_0002"), std::string::npos);
}

// A project's own song goes beside the blob and into the include file after intro_data;
// the blob and the streams do not change. Exported again without it, the old song.bin goes.
TEST_F(WriteExportTest, AnOwnSongIsCarriedBesideTheBlobAndGoesWithoutOne) {
    make_demo();
    ASSERT_TRUE(export_intro(dir).ok);
    const std::string plain_inc = read_text("export.inc");
    const std::vector<uint8_t> plain_blob = read_file("test.exp");
    const std::vector<uint8_t> plain_code = read_file("raw/code_bytes");
    EXPECT_FALSE(exists("song.bin"));

    const std::vector<uint8_t> song = {1, 2, 3, 0xFE};
    music_state().own_song = song;
    const ExportResult r = export_intro(dir);
    music_state().reset();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(read_file("song.bin"), song);
    EXPECT_EQ(read_file("test.exp"), plain_blob);
    EXPECT_EQ(read_file("raw/code_bytes"), plain_code);
    EXPECT_EQ(read_text("export.inc"), plain_inc + "\n\nunsigned char song_data[] = {\n\t0x01,0x02,0x03,0xFE,\n};\n");

    ASSERT_TRUE(export_intro(dir).ok);
    EXPECT_FALSE(exists("song.bin"));
    EXPECT_EQ(read_text("export.inc"), plain_inc);
}

TEST_F(WriteExportTest, MissingOrInvalidRootsWriteNothing) {
    const struct {
        const char* what;
        bool loader, root, root_valid;
        const char* message;
    } cases[] = {
        {"no loader", false, true, true, "no operator named ':loader'"},
        {"no root", true, false, true, "no operator named ':root'"},
        {"invalid root", true, true, false, "':root' is not valid (invalid linking)"},
    };
    for (const auto& t : cases) {
        document().reset();
        if (t.loader) put(513, 0, 0, 4, ":loader");
        if (t.root) put(521, 0, t.root_valid ? 1 : 5, 4, ":root");  // a Blur needs an input above
        relink_document();
        const ExportResult r = export_intro(dir);
        EXPECT_FALSE(r.ok) << t.what;
        EXPECT_EQ(r.error, t.message) << t.what;
        EXPECT_TRUE(files().empty()) << t.what;
    }
}

TEST_F(WriteExportTest, BlobPastSixteenMebibytesIsRefusedAndOldFilesStay) {
    make_demo();
    ASSERT_TRUE(export_intro(dir).ok);
    const std::string old_inc = read_text("export.inc");
    const std::vector<uint8_t> old_blob = read_file("test.exp");

    Operator* text = put(524, 0, 0, 4, ":loader");  // the last ":loader" found wins
    document().pages[0]->operators.erase(document().pages[0]->operators.begin());
    set_text(*text, "Text", {std::string(kBlobLimit, 'x')});
    relink_document();
    const ExportResult r = export_intro(dir);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("16 MiB"), std::string::npos) << r.error;
    EXPECT_EQ(read_text("export.inc"), old_inc);
    EXPECT_EQ(read_file("test.exp"), old_blob);
    EXPECT_FALSE(script_export().export_mode);
}

// The files of an export are put in place together: one that cannot be written leaves
// every file as it was, and the raw files that could not be written are named.
TEST_F(WriteExportTest, AFileThatCannotBeWrittenLeavesTheOldExport) {
    Operator* engine = make_demo();
    ASSERT_TRUE(export_intro(dir).ok);
    const std::string old_inc = read_text("export.inc");
    set_text(*engine, "Code", {"(&t)", "return t * 2;"});

    std::filesystem::rename(dir + "/test.exp", dir + "/kept.exp");
    std::filesystem::create_directory(dir + "/test.exp");
    ExportResult r = export_intro(dir);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.partly_written);
    EXPECT_NE(r.error.find("test.exp': Is a directory"), std::string::npos) << r.error;
    EXPECT_EQ(read_text("export.inc"), old_inc);
    std::filesystem::remove(dir + "/test.exp");
    std::filesystem::rename(dir + "/kept.exp", dir + "/test.exp");

    {
        DiskFull full(1);  // every file: nothing can be written, nothing is replaced
        r = export_intro(dir);
    }
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("export.inc"), std::string::npos) << r.error;
    EXPECT_EQ(read_text("export.inc"), old_inc);

    std::filesystem::remove_all(dir + "/raw");
    std::filesystem::create_directories(dir + "/raw/code_bytes");  // one raw file cannot be written
    r = export_intro(dir);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.summary.raw_files_skipped, 1);
    EXPECT_NE(r.summary.raw_error.find("raw/code_bytes': Is a directory"), std::string::npos) << r.summary.raw_error;
    EXPECT_NE(read_text("export.inc"), old_inc);
    for (const std::string& name : files()) EXPECT_FALSE(name.ends_with(".tmp")) << name;
}

}  // namespace
