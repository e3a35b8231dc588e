// Reading a score text in the music tests, and checking the notes a pattern expands to.
#pragma once
#include "music/score.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace test_music {

// The score of one text named `name`; a text that does not read fails the test with the
// reader's message and the text.
inline Score read_score_text(const std::string& name, const std::string& text) {
    Score score;
    std::string error;
    const ScoreSource source{name, text};
    EXPECT_TRUE(score_read({&source, 1}, score, error)) << error << "\n" << text;
    return score;
}

struct ExpectedNote {
    int tick, pitch, duration;
};

inline void expect_notes(const std::vector<ScoreNote>& notes, std::initializer_list<ExpectedNote> expected) {
    ASSERT_EQ(notes.size(), expected.size());
    size_t i = 0;
    for (const ExpectedNote& e : expected) {
        EXPECT_EQ(notes[i].tick, e.tick) << "note " << i;
        EXPECT_EQ(notes[i].pitch, e.pitch) << "note " << i;
        EXPECT_EQ(notes[i].duration, e.duration) << "note " << i;
        ++i;
    }
}

}  // namespace test_music
