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

bool write_obj(const BuiltMesh& built, const std::string& path, std::string& error) {
    return atomic_file::write(path, [&](std::FILE* stream) { return built_mesh_write_obj(built, stream); }, error);
}

void print_report(const BuiltMesh& built) {
    float lo[3], hi[3];
    built_mesh_bounds(built, lo, hi);
    std::printf("vertices %d triangles %d\n", built.vertex_count, built.triangle_count);
    std::printf("bounds %.6g %.6g %.6g  %.6g %.6g %.6g\n", lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    std::printf("checksum 0x%08X\n", built_mesh_checksum(built));
}

int run_mesh(const cli::Options& o) {
    const std::string& obj_path = o.text(cli::Opt::Obj);
    std::string error;
    Operator* op = cli::load_operator(o.plain[0], o.plain[1], CAT_MESH, error);
    if (!op) return cli::fail(error);

    mesh_state().reset();
    invalidate_document();
    evaluate(op->block);
    BuiltMesh built;
    mesh_build_vertex_array(current_mesh(), built);
    print_report(built);
    if (!obj_path.empty() && !write_obj(built, obj_path, error)) return cli::fail(error);
    return 0;
}

const cli::CliCommand command("mesh", {{.words = "mesh",
                                       .before = "FILE OP",
                                       .options = {{cli::Opt::Obj}},
                                       .plain = 2,
                                       .run = run_mesh}});

}  // namespace
