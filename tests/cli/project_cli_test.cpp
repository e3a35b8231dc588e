// corvane-cli on project files written by the document code: what a load drops is said on
// stderr and keeps `resave` from writing without --lossy; script rows compile on load.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "../support/disk_full.h"
#include "document/node_tree.h"
#include "operators/registry.h"
#include "document/page.h"
#include "document/project_file.h"
#include "document/text_doc.h"

namespace {

// status stays -1 unless the command ran and exited normally; out and err hold the two streams
// apart.
struct CliRun {
    int status = -1;
    std::string out, err;
};

// Runs corvane-cli with `args`; stdout and stderr apart.
CliRun cli(const std::string& args, const ScratchDir& dir) {
    // popen reads only stdout, so stderr is redirected into a file in the scratch folder and read
    // back once the command has finished.
    const std::string err_path = dir.file("stderr.txt");
    // args reach the shell as they are, so callers wrap paths with quoted(); the stderr path gets
    // its own single quotes here.
    const std::string cmd = std::string(CORVANE_BINARY_DIR) + "/corvane-cli " + args + " 2>'" + err_path + "'";
    CliRun run;
    std::FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return run;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe)) run.out += buf;
    // pclose waits for the command and returns its wait status; an exit by signal is reported as
    // -1, like a failed popen.
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read only after pclose, when the child has closed its stderr file.
    run.err = read_file(err_path);
    return run;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// A project of two pages: the first holds a Flat and an operator of a type no build
// knows, the second an Engine and a Layer 2D whose code rows compile or not.
void write_project(const std::string& path, bool lossy) {
    // Reset first so the saved project holds just the two pages added here.
    document().reset();
    OperatorPage* first = add_page();
    first->add(std::unique_ptr<Operator>(create_operator(0x20201)));
    OperatorPage* second = add_page();
    // Each pair is a type code and the Code text given to it; the first compiles and the second
    // does not, as InfoShowsWhichScriptRowsCompile expects.
    const std::pair<int32_t, const char*> scripted[] = {{0x60601, "() RETURN 1;"}, {0x1000A, "() RETURN ;"}};
    int x = 0;
    for (const auto& [type, code] : scripted) {
        Operator* op = second->add(std::unique_ptr<Operator>(create_operator(type)));
        // x = 0, then 8: both operators sit on row 0 of the second page, and info prints these x
        // values.
        op->x = x;
        x += 8;
        // The descriptor list ends at a PT_END row; only the text row labelled Code gets the
        // script, as a single line.
        for (const ParamDescriptor* r = op->descriptors; r->type != PT_END; ++r)
            if (r->type == PT_TEXT && std::strcmp(r->label, "Code") == 0) row_text(*op, *r)->lines = {code};
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(project_save_bytes(bytes));
    // The saved bytes are loaded as a bare node tree, so a field can be changed beneath the
    // document code before the file is written.
    document().reset();
    NodeTree tree;
    ASSERT_TRUE(tree_load_bytes(tree, bytes.data(), bytes.size()));
    if (lossy) {
        // The first Op of the first OpPage is the one operator placed on the first page.
        TreeNode* op = node_find_child(node_find_child(node_find_child(tree.root.get(), "Operator Pages", 0), "OpPage", 0), "Op", 0);
        int32_t unknown = 0x7777;
        transfer_s32({op, true}, "_id", &unknown, 0);
    }
    std::string error;
    ASSERT_TRUE(tree_save(tree, path, error)) << error;
}

TEST(ProjectCli, DroppedDataIsReportedAndResaveNeedsLossy) {
    ScratchDir dir;
    const std::string lossy = dir.file("lossy.opg"), whole = dir.file("whole.opg"), out = dir.file("out.opg");
    write_project(lossy, true);
    write_project(whole, false);
    const std::string warning = "corvane-cli: warning: '" + lossy + "': 1 operator(s) of unknown type were dropped\n";

    CliRun info = cli("project info " + quoted(lossy), dir);
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.err, warning);
    // Three operators were written and one dropped: both pages stay, holding two operators in all.
    EXPECT_NE(info.out.find("\n2 pages, 2 operators,"), std::string::npos) << info.out;

    CliRun resave = cli("project resave " + quoted(lossy) + " " + quoted(out), dir);
    EXPECT_EQ(resave.status, 1);
    EXPECT_NE(resave.err.find(warning), std::string::npos) << resave.err;
    EXPECT_NE(resave.err.find("did not load whole; nothing written (--lossy"), std::string::npos) << resave.err;
    // A refusal leaves no partial output behind.
    EXPECT_FALSE(std::filesystem::exists(out));

    resave = cli("project resave --lossy " + quoted(lossy) + " " + quoted(out), dir);
    EXPECT_EQ(resave.status, 0) << resave.err;
    EXPECT_EQ(resave.err, warning);
    EXPECT_TRUE(std::filesystem::exists(out));

    resave = cli("project resave " + quoted(whole) + " " + quoted(out), dir);
    EXPECT_EQ(resave.status, 0) << resave.err;
    EXPECT_EQ(resave.err, "");
    // A project that loads whole resaves to the very bytes tree_save wrote.
    EXPECT_EQ(read_file(out), read_file(whole));
}

TEST(ProjectCli, InfoShowsWhichScriptRowsCompile) {
    ScratchDir dir;
    const std::string path = dir.file("p.opg");
    write_project(path, false);
    const CliRun info = cli("project info " + quoted(path), dir);
    // A compiled row at exit once freed its code after the script machine was gone.
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.err, "");
    EXPECT_NE(info.out.find(" 0x60601 Engine x=0 y=0 w=4 invalid inputs:\n    script Code: compiles\n"), std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find(" 0x1000A Layer2D x=8 y=0 w=4 invalid inputs:\n    script Code: does not compile\n"),
              std::string::npos) << info.out;
}

// Opening a FIFO for reading waits for a writer and /dev/zero never ends, so each command must
// refuse before reading; all four exit with status 1.
TEST(ProjectCli, NonRegularFilesAreRefusedAtOnce) {
    ScratchDir dir;
    const std::string fifo = dir.file("pipe.opg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& args : std::vector<std::string>{"project info " + quoted(fifo), "texture " + quoted(fifo) + " x -o a.png",
                                    "mesh " + quoted(fifo) + " x", "project info /dev/zero"}) {
        const CliRun run = cli(args, dir);
        EXPECT_EQ(run.status, 1) << args;
        EXPECT_NE(run.err.find("is not a regular file"), std::string::npos) << args << ": " << run.err;
    }
}

}  // namespace
