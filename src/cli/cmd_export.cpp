// corvane-cli export FILE [--dir DIR]: the intro export of a project (export.inc,
// test.exp and raw/<stream>, and song.bin when the project has its own score) into DIR,
// by default the working folder; DIR is made when missing.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cli/command.h"
#include "document/project_file.h"
#include "export/write_export.h"
#include "music/project_song.h"

namespace {

int run_export(const cli::Options& o) {
    const std::string& file = o.plain[0];
    const std::string dir = o.has(cli::Opt::Dir) ? o.text(cli::Opt::Dir) : ".";
    std::string error;
    LoadReport report;
    if (!cli::load_project(file, error, report)) return cli::fail(error);
    cli::warn_name_clashes(file);
    const ProjectSong song = music_use_project_song(file, error);
    if (song == ProjectSong::Faulty) return cli::fail("export refused, nothing written: " + error);

    // The folder is made when it is missing, and removed again when the export is refused.
    std::error_code ec;
    const bool made = std::filesystem::create_directories(dir, ec);
    if (ec) return cli::fail("cannot make the folder '" + dir + "': " + ec.message());
    const ExportResult result = export_intro(dir);
    if (!result.ok) {
        if (made) std::filesystem::remove(dir, ec);  // only when it is still empty
        return cli::fail((result.partly_written ? "export incomplete: " : "export refused, nothing written: ") +
                         result.error);
    }
    const ExportSummary& s = result.summary;
    std::printf("exported %zu operators (%zu repeats), %u functions, blob %zu bytes into %s\n", s.visited,
                s.repeats, s.functions, s.blob_bytes, dir.c_str());
    if (s.scripts_without_code)
        std::printf("%u scripts do not start with their parameter list: their rows hold no code\n",
                    s.scripts_without_code);
    if (s.scripts_not_compiling)
        std::printf("%u scripts do not compile: their rows hold no code\n", s.scripts_not_compiling);
    if (song == ProjectSong::Own)
        std::printf("with its own song from %s as %s\n", score_path_for(file).c_str(), kExportSongFile);
    if (s.raw_files_skipped)
        std::printf("%d raw files could not be written (%s)\n", s.raw_files_skipped, s.raw_error.c_str());
    return 0;
}

const cli::CliCommand command("export", {{.words = "export",
                                         .before = "FILE",
                                         .options = {{cli::Opt::Dir}},
                                         .plain = 1,
                                         .run = run_export}});

}  // namespace
