// songgen: builds the embedded song from its score.
//   songgen -o <out.cpp> <score files...>    writes the C++ source, fails on any fault
//   songgen --song <out.song> <score files>  writes the raw byte block (a song file)
//   songgen --report <score files...>        prints counts, range and note-off peak
#include "score.h"

#include <cstdio>
#include <cstring>
#include <fstream>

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
    const int first = report ? 2 : 3;
    if (!report && argc < 4) {
        std::fprintf(stderr, "songgen: no score files\n");
        return 1;
    }
    Score score;
    if (!read_score(std::vector<std::string>(argv + first, argv + argc), score)) return 1;
    if (report) {
        print_report(score);
        return check_score(score) ? 0 : 1;
    }
    if (!check_score(score)) return 1;
    const std::vector<uint8_t> bytes = encode_song(score);
    std::ofstream out(argv[2], std::ios::binary);
    if (raw) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    else out << song_source(bytes);
    if (!out) {
        std::fprintf(stderr, "songgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
