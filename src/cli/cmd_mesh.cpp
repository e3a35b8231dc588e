// corvane-cli mesh FILE OP [--obj OUT.obj]: evaluates a mesh operator of a project and
// prints its size, bounds and a checksum of the drawn vertex data; --obj writes it as a
// Wavefront OBJ file.
#include "cli/command.h"
#include "cli/op_lookup.h"
#include "document/evaluate.h"
#include "document/operator.h"
#include "document/page.h"
#include "document/project_file.h"
#include "operators/mesh/mesh.h"
#include "operators/mesh/mesh_export.h"
#include "platform/file/atomic_file.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

const char* const kUsage = "usage: corvane-cli mesh FILE OP [--obj OUT.obj]";

bool write_obj(const BuiltMesh& built, const std::string& path, std::string& error) {
    return atomic_file::write(path, [&](std::FILE* stream) { return built_mesh_write_obj(built, stream); }, &error);
}

void print_report(const BuiltMesh& built) {
    float lo[3], hi[3];
    built_mesh_bounds(built, lo, hi);
    std::printf("vertices %d triangles %d\n", built.vertex_count, built.triangle_count);
    std::printf("bounds %.6g %.6g %.6g  %.6g %.6g %.6g\n", lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    std::printf("checksum 0x%08X\n", built_mesh_checksum(built));
}

int run_mesh(const cli::Args& args) {
    std::string obj_path;
    cli::Args plain;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--obj") {
            if (i + 1 >= args.size() || !obj_path.empty()) return cli::fail(kUsage);
            obj_path = args[++i];
        } else {
            plain.push_back(args[i]);
        }
    }
    if (plain.size() != 2) return cli::fail(kUsage);
    const std::string& file = plain[0];
    std::string error;
    LoadReport report;
    if (!cli::load_project(file, error, report)) return cli::fail(error);

    Operator* op = cli::find_named(plain[1], error);
    if (!op) return cli::fail(error);
    if (category_of(op->block.type_code) != CAT_MESH)
        return cli::fail("operator '" + plain[1] + "' is not a mesh operator");
    if (op->state != STATE_VALID) return cli::fail("operator '" + plain[1] + "': Invalid linking");

    mesh_state().reset();
    invalidate_document();
    evaluate(op->block);
    BuiltMesh built;
    mesh_build_vertex_array(current_mesh(), built);
    print_report(built);
    if (!obj_path.empty() && !write_obj(built, obj_path, error)) return cli::fail(error);
    return 0;
}

const cli::CliCommand command("mesh", "mesh FILE OP [--obj OUT.obj]", run_mesh);

}  // namespace
