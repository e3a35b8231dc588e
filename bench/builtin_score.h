// The built-in song's score as the build reads it: its three files, in order.
#pragma once
#include "music/score.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<ScoreSource> builtin_score_sources() {
    std::vector<ScoreSource> sources;
    for (const char* part : {"instruments", "patterns", "arrangement"}) {
        const std::string path = std::string(CORVANE_SOURCE_DIR) + "/tools/song/score/" + part + ".score";
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        sources.push_back({path, text.str()});
    }
    return sources;
}
