// songgen: builds the embedded song from its score.
//   songgen -o <out.cpp> <score files...>    writes the C++ source, fails on any fault
//   songgen --song <out.song> <score files>  writes the raw byte block (a song file)
//   songgen --report <score files...>        prints counts, range and note-off peak
#include "songgen.h"

#include "platform/file/read_file.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// Reads each file whole, up to kScoreFileLimit bytes, in argument order; the first failure prints
// its error and stops reading.
bool read_sources(char** first, char** last, std::vector<ScoreSource>& sources) {
    for (char** p = first; p != last; ++p) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!read_file::read_all(*p, "score", kScoreFileLimit, bytes, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        sources.push_back({*p, std::string(bytes.begin(), bytes.end())});
    }
    return true;
}

// Prints every problem score_check finds; passes only when there are none.
bool check(const Score& score) {
    const std::vector<std::string> problems = score_check(score);
    for (const std::string& p : problems) std::fprintf(stderr, "%s\n", p.c_str());
    return problems.empty();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace songgen;
    const bool raw = argc > 1 && std::strcmp(argv[1], "--song") == 0;
    if (argc < 3 || (std::strcmp(argv[1], "-o") != 0 && !raw &&
                     std::strcmp(argv[1], "--report") != 0)) {
        std::fprintf(stderr,
                     "usage: songgen -o <out.cpp> <score>... | --song <out.song> <score>... | "
                     "--report <score>...\n");
        return 1;
    }
    const bool report = std::strcmp(argv[1], "--report") == 0;
    // --report reads score files from argv[2]; -o and --song take the output path there and files
    // from argv[3], so they need four arguments.
    const int first = report ? 2 : 3;
    if (!report && argc < 4) {
        std::fprintf(stderr, "songgen: no score files\n");
        return 1;
    }
    std::vector<ScoreSource> sources;
    if (!read_sources(argv + first, argv + argc, sources)) return 1;
    Score score;
    std::string error;
    if (!score_read(sources, score, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // The report is printed before the check, so a faulty score is still reported, with exit
    // status 1.
    if (report) {
        print_report(score);
        return check(score) ? 0 : 1;
    }
    if (!check(score)) return 1;
    const std::vector<uint8_t> bytes = score_song_bytes(score);
    // The output is opened only after the score passes, so a failed run leaves an existing file
    // untouched; the check below catches a failed open or write.
    std::ofstream out(argv[2], std::ios::binary);
    if (raw) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    else out << song_source(bytes);
    if (!out) {
        std::fprintf(stderr, "songgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
