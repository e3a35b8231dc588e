// corvane-cli mesh on a project written by the document code.
#include "operators/registry.h"
#include "document/page.h"
#include "document/project_file.h"
#include "operators/mesh/mesh_export.h"
#include "operators/mesh/mesh_generators.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "../../support/disk_full.h"
#include "support/put_operator.h"

namespace {

// Saves a project holding a plane named grid, a cylinder named tube, two Smooth operators both
// named twice, a Smooth named lonely with nothing above it, and a non-mesh Flat. The document is
// then reset, so the command sees only the saved file.
struct MeshCli : ::testing::Test {
    ScratchDir folder;
    std::string dir;

    void SetUp() override {
        dir = folder.path + "/";
        document().reset();
        OperatorPage* page = add_page();
        put(*page, 0x30301, 0, 0, "grid");
        put(*page, 0x30308, 8, 0, "tube");
        put(*page, 0x30307, 8, 1, "twice");
        put(*page, 0x30307, 12, 1, "twice");
        put(*page, 0x30307, 20, 1, "lonely");  // nothing above it: invalid
        put(*page, 0x20201, 24, 0, "flat");
        std::string error;
        ASSERT_TRUE(project_save(dir + "p.opg", error)) << error;
        document().reset();
    }
    void TearDown() override {
        document().reset();
    }

    static void put(OperatorPage& page, int32_t type, int x, int y, const char* name) {
        put_operator(page, type, x, y, 4, name);
    }

    // Runs the command; returns its exit status and fills its output (stdout + stderr).
    int cli(const std::string& args, std::string& out) {
        // 2>&1 folds stderr into the captured text, where the error messages appear.
        const std::string cmd = std::string(CORVANE_BINARY_DIR) + "/corvane-cli mesh " + args + " 2>&1";
        std::FILE* pipe = popen(cmd.c_str(), "r");
        if (!pipe) return -1;
        out.clear();
        char buf[512];
        while (std::fgets(buf, sizeof buf, pipe)) out += buf;
        const int status = pclose(pipe);
        // A command ended by a signal reports -1 instead of an exit code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// The expected checksum comes from building the same cylinder in process, so the command must
// produce an identical vertex array. The output must start with the counts and bounds, and the OBJ
// must hold one face line per triangle.
TEST_F(MeshCli, PrintsTheBuiltMeshAndWritesObj) {
    Mesh cylinder;
    mesh_cylinder(cylinder, 16, 1, 0x2F);
    BuiltMesh built;
    ASSERT_TRUE(mesh_build_vertex_array(cylinder, built));
    char checksum[32];
    std::snprintf(checksum, sizeof checksum, "checksum 0x%08X\n", built_mesh_checksum(built));

    std::string out;
    const std::string obj = dir + "tube.obj";
    ASSERT_EQ(cli("'" + dir + "p.opg' tube --obj '" + obj + "'", out), 0) << out;
    // rfind from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(out.rfind("vertices 70 triangles 64\nbounds -1 -1 -1  1 1 1\n", 0), 0u) << out;
    EXPECT_NE(out.find(checksum), std::string::npos) << out;
    std::ifstream in(obj);
    std::stringstream text;
    text << in.rdbuf();
    size_t faces = 0, pos = 0;
    while ((pos = text.str().find("\nf ", pos + 1)) != std::string::npos) ++faces;
    EXPECT_EQ(faces, 64u);
}

// A full disk (the file size limit, inherited by the command) leaves an old OBJ as it was.
TEST_F(MeshCli, FailedObjWriteKeepsTheOldFile) {
    const std::string obj = dir + "tube.obj";
    write_plain_file(obj, "old mesh");
    std::string out;
    {
        // The size limit applies for this scope only; the child inherits it, and its OBJ write
        // fails with File too large.
        DiskFull full(1024);
        EXPECT_EQ(cli("'" + dir + "p.opg' tube --obj '" + obj + "'", out), 1) << out;
    }
    EXPECT_NE(out.find("cannot write '" + obj + "': File too large"), std::string::npos) << out;
    // The old content surviving shows that a failed write leaves the target file unchanged.
    EXPECT_EQ(read_file(obj), "old mesh");
}

// Every failure exits 1 with the corvane-cli: prefix and its own message. The cases are missing
// arguments, a missing or non-regular file, an unknown or ambiguous name, a non-mesh operator,
// invalid links, and an OBJ path in a directory that does not exist.
TEST_F(MeshCli, Errors) {
    struct Case { std::string args; std::string message; };
    const Case cases[] = {
        {"", "usage"},
        {"'" + dir + "p.opg'", "usage"},
        {"'" + dir + "p.opg' grid --obj", "usage"},
        {"'" + dir + "missing.opg' grid", "cannot open"},
        {"/dev/null grid", "not a regular file"},
        {"'" + dir + "p.opg' nothing", "no operator named 'nothing'"},
        {"'" + dir + "p.opg' twice", "ambiguous"},
        {"'" + dir + "p.opg' flat", "not a mesh operator"},
        {"'" + dir + "p.opg' lonely", "Invalid linking"},
        {"'" + dir + "p.opg' grid --obj '" + dir + "no/such/dir.obj'", "cannot write"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(cli(c.args, out), 1) << c.args << "\n" << out;
        EXPECT_NE(out.find("corvane-cli: "), std::string::npos) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.args << "\n" << out;
    }
}

}  // namespace
