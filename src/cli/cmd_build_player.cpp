// corvane-cli build-player DIR [--small]: builds DIR/corvane-player for the export in DIR
// (export.inc, test.exp) with the libraries of this build, through the player kit that the
// build left next to corvane-cli; with --small, the size-optimised player packed into one
// executable (--pack cm: by the context-mixing coder, smaller but slower to start, rather
// than LZMA). A script that does not build is reported by its function number.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "export/pack_executable.h"
#include "platform/file/atomic_file.h"

#include "cli/command.h"
#include "cli/run_program.h"
#include "script/generated_names.h"

namespace {

namespace fs = std::filesystem;

// The folder of the running corvane-cli.
fs::path own_folder() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

// cmake, its generator and make program, as the build that made the kit used them.
bool read_tools(const fs::path& kit, std::vector<std::string>& tools) {
    std::ifstream in(kit / "tools.txt");
    for (std::string line; std::getline(in, line);) tools.push_back(line);
    return tools.size() >= 3 && !tools[0].empty();
}

// The function each line of the generated file belongs to (by its head), -1 outside any.
std::vector<int> functions_by_line(const fs::path& include) {
    std::vector<int> out{-1};  // line numbers start at 1
    std::ifstream in(include);
    int current = -1;
    const std::string head = std::string("double __cdecl ") + kGeneratedFunctionPrefix;
    const std::string table = std::string("void *") + kGeneratedFunctionTable + "[]";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(head, 0) == 0) current = std::atoi(line.c_str() + head.size());
        else if (line.rfind(table, 0) == 0) current = -1;
        out.push_back(current);
    }
    return out;
}

// "script function 3: <the compiler's first message on it>" per function whose generated
// code did not compile, in function order.
std::string script_errors(const std::string& output, const fs::path& include) {
    const std::vector<int> owner = functions_by_line(include);
    std::map<int, std::string> first;
    std::istringstream lines(output);
    const std::string marker = include.filename().string() + ":";
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(marker);
        const size_t error = line.find("error: ");
        if (at == std::string::npos || error == std::string::npos) continue;
        const long number = std::strtol(line.c_str() + at + marker.size(), nullptr, 10);
        if (number <= 0 || size_t(number) >= owner.size() || owner[size_t(number)] < 0) continue;
        first.emplace(owner[size_t(number)], line.substr(error + 7));
    }
    std::string out;
    for (const auto& [function, message] : first) {
        out += "  script function " + std::to_string(function) + " (" + generated_function_name(uint32_t(function)) +
               "): " + message + "\n";
    }
    return out;
}

std::string last_lines(const std::string& text, int count) {
    size_t at = text.size();
    for (int i = 0; i <= count && at != std::string::npos && at > 0; ++i) at = text.rfind('\n', at - 1);
    return at == std::string::npos ? text : text.substr(at + 1);
}

// A folder for the build inside DIR, removed however the build ends: DIR keeps only the
// player, which moves out of it by a rename.
struct BuildFolder {
    fs::path path;
    explicit BuildFolder(const fs::path& dir) {
        std::string pattern = (dir / ".player-build-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~BuildFolder() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

bool read_whole(const fs::path& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return in.good() || in.eof();
}

// Packs the small player built in `built` into DIR/corvane-player with the method's
// start-up from the kit, and says where the bytes went.
int pack_player(const fs::path& kit, const fs::path& built, const fs::path& target, PackMethod method) {
    std::vector<uint8_t> startup, program, packed;
    if (!read_whole(kit / startup_program_name(method), startup) || startup.empty())
        return cli::fail("no start-up program for packing in " + kit.string());
    if (!read_whole(built, program)) return cli::fail("cannot read the built player " + built.string());
    PackedSizes sizes;
    std::string error;
    if (!pack_executable(startup, program, method, packed, sizes, error)) return cli::fail(error);
    const bool written = atomic_file::write(target.string(), [&](std::FILE* f) {
        return std::fwrite(packed.data(), 1, packed.size(), f) == packed.size() && fchmod(fileno(f), 0755) == 0;
    }, error);
    if (!written) return cli::fail(error);
    std::printf("%s\n%zu bytes: start-up %zu, packed player %zu (unpacked %zu), trailer %zu\n", target.c_str(),
                sizes.total, sizes.startup, sizes.packed, sizes.unpacked,
                sizes.total - sizes.startup - sizes.packed);
    return 0;
}

int run_build_player(const cli::Options& o) {
    const std::string& given = o.plain[0];
    const bool small = o.has(cli::Opt::Small);
    if (o.has(cli::Opt::Pack) && !small) return cli::fail("--pack goes with --small; " + o.usage);
    std::error_code ec;
    const fs::path dir = fs::absolute(given, ec);
    const fs::path include = dir / "export.inc";
    // CMake reads these as syntax wherever the path goes (a list, a quoted definition).
    if (!ec && dir.string().find_first_of("\";\\$\n") != std::string::npos)
        return cli::fail("cannot build in '" + dir.string() +
                         "': a path holding \", ;, \\, $ or a line break cannot be passed to CMake; "
                         "move the export to another folder");
    if (ec || !fs::is_regular_file(include, ec))
        return cli::fail("no export in '" + given + "' (export.inc is missing; make one with corvane-cli export)");
    const fs::path kit = own_folder() / "player-kit";
    std::vector<std::string> tools;
    if (!read_tools(kit, tools))
        return cli::fail("no player kit next to this corvane-cli (" + kit.string() +
                         "): build-player needs the build folder it was built in");
    const BuildFolder build(dir);
    if (build.path.empty()) return cli::fail("cannot make a build folder in '" + given + "'");
    // Paths inside the build folder, whose name changes every time, reach the compiler
    // cache as relative ones: the next build finds what this one compiled.
    setenv("CCACHE_BASEDIR", build.path.c_str(), 1);
    cli::ProgramRun run = cli::run_program(
        {tools[0], "-S", kit.string(), "-B", build.path.string(), "-G", tools[1], "-DCMAKE_MAKE_PROGRAM=" + tools[2],
         "-DCORVANE_EXPORT=" + include.string(), "-DCMAKE_RUNTIME_OUTPUT_DIRECTORY=" + build.path.string(),
         std::string("-DCORVANE_SMALL=") + (small ? "ON" : "OFF")},
        true);
    if (run.started && run.status == 0) run = cli::run_program({tools[0], "--build", build.path.string()}, true);
    if (!run.started) return cli::fail(run.error);
    if (run.status != 0) {
        const std::string scripts = script_errors(run.output, include);
        if (!scripts.empty())
            return cli::fail("the player does not build: the generated code of these scripts does not compile\n" +
                             scripts);
        return cli::fail("the player does not build:\n" + last_lines(run.output, 20));
    }
    const fs::path built = build.path / "corvane-player";
    const fs::path target = dir / "corvane-player";
    if (small)
        return pack_player(kit, built, target,
                           o.text(cli::Opt::Pack) == "cm" ? PackMethod::ContextMixing : PackMethod::Lzma);
    fs::rename(built, target, ec);
    if (ec) return cli::fail("cannot place the player in '" + given + "': " + ec.message());
    std::printf("%s\n", target.c_str());
    return 0;
}

const cli::CliCommand command("build-player", {{.words = "build-player",
                                               .before = "DIR",
                                               .options = {{cli::Opt::Small}, {cli::Opt::Pack}},
                                               .plain = 1,
                                               .run = run_build_player}});

}  // namespace
