/*
 * Parses a standard MIDI file into note spans. midi_read checks the MThd header, then for each
 * track the header counts it finds the next MTrk chunk, skipping chunks of other types, and hands
 * its body to a fresh TrackReader. The reader walks the events with running status, pairs each
 * note-on with a later note-off of the same channel and key, oldest first, and appends finished
 * notes to the shared MidiFile; notes still open end at the track's last event time. Every read
 * goes through Reader, whose bounds checks turn a truncated file into an error message that names
 * the track.
 */
#include "music/midi_file.h"

#include "music/score.h"

#include <memory>

namespace {

// A cursor over a range of bytes whose reads fail at its end.
struct Reader {
    std::span<const uint8_t> bytes;
    size_t at = 0;

    // at never passes the end, so the subtraction cannot wrap.
    bool left(size_t n) const { return bytes.size() - at >= n; }
    bool u8(uint32_t& v) {
        if (!left(1)) return false;
        v = bytes[at++];
        return true;
    }
    // n bytes, big-endian; n must be at most 4 to fit v.
    bool be(int n, uint32_t& v) {
        if (!left(static_cast<size_t>(n))) return false;
        v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | bytes[at++];
        return true;
    }
    // A variable-length quantity: at most four bytes of seven bits.
    bool varlen(uint32_t& v) {
        // Example: 0x81 0x00 gives 1 << 7 | 0 = 128. A fourth byte that still has its top bit set
        // is refused, so values stay within 28 bits.
        v = 0;
        for (int i = 0; i < 4; ++i) {
            uint32_t b;
            if (!u8(b)) return false;
            v = v << 7 | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    bool skip(uint32_t n) {
        if (!left(n)) return false;
        at += n;
        return true;
    }
};

// The start ticks of the notes of one key that sound, oldest first.
struct Sounding {
    std::vector<int64_t> starts;
    // Index of the oldest start not yet taken; the entries before it are spent.
    size_t first = 0;

    bool empty() const { return first == starts.size(); }
    // Must not be called when empty. Once the queue drains the vector is cleared, so repeated
    // on/off pairs on one key do not keep growing it.
    int64_t take() {
        const int64_t start = starts[first++];
        if (empty()) starts.clear(), first = 0;
        return start;
    }
};

struct TrackReader {
    TrackReader(std::span<const uint8_t> body, MidiFile& file, std::string name)
        : r{body}, out(file), where(std::move(name)) {}

    Reader r;
    MidiFile& out;
    std::string where;
    int64_t now = 0;
    // Notes started and not yet ended in this track, over all channels; added to out.notes.size()
    // it bounds the total number of notes.
    size_t sounding = 0;
    // One queue per channel and key; midi_read makes a new reader per track, so every queue starts
    // empty and now starts at 0.
    Sounding open[16][128];

    // Always returns false, so callers can return its result.
    bool fail(std::string& error, const std::string& what) const {
        error = where + ": " + what;
        return false;
    }

    // Pairs with the oldest open note of that key: note-ons at ticks 0 and 10 followed by a
    // note-off at 20 give a note from 0 to 20, and the other note stays open.
    void note_off(int channel, int key) {
        Sounding& notes = open[channel][key];
        if (notes.empty()) return;  // a note-off without its note-on: nothing to end
        out.notes.push_back({channel, key, notes.take(), now});
        --sounding;
    }

    bool channel_message(uint32_t status, uint32_t first, std::string& error) {
        // Program change (C) and channel pressure (D) carry one data byte and the other kinds
        // carry two; controllers, pitch bend and aftertouch are read and dropped.
        const int kind = static_cast<int>(status >> 4), channel = static_cast<int>(status & 15);
        uint32_t second = 0;
        if (kind != 0xC && kind != 0xD && !r.u8(second)) return fail(error, "ends inside an event");
        if (first > 127 || second > 127) return fail(error, "a data byte above 127");
        // A note-on with velocity 0 falls through to the note-off below.
        if (kind == 0x9 && second > 0) {
            // Every note started is a note to come: the count is bounded here.
            if (out.notes.size() + ++sounding > kScoreNoteLimit)
                return fail(error, "more than " + std::to_string(kScoreNoteLimit) + " notes");
            open[channel][first].starts.push_back(now);
            return true;
        }
        if (kind == 0x8 || kind == 0x9) note_off(channel, static_cast<int>(first));
        return true;
    }

    bool read(std::string& error) {
        // 0 while no channel status is in effect; system exclusive events clear it and meta events
        // leave it as it was.
        uint32_t running = 0;
        while (r.left(1)) {
            uint32_t delta, status;
            if (!r.varlen(delta) || !r.u8(status)) return fail(error, "ends inside an event");
            // Deltas add up to ticks from the track's start.
            now += delta;
            if (status < 0x80) {  // running status: the byte is the first data byte
                if (!running) return fail(error, "data without a status byte");
                if (!channel_message(running, status, error)) return false;
            } else if (status < 0xF0) {
                running = status;
                uint32_t first;
                if (!r.u8(first)) return fail(error, "ends inside an event");
                if (!channel_message(status, first, error)) return false;
            } else if (status == 0xFF) {
                uint32_t type, length;
                if (!r.u8(type) || !r.varlen(length) || !r.skip(length)) return fail(error, "ends inside a meta event");
                // Any bytes after the end-of-track event are left unread.
                if (type == 0x2F) break;  // end of track
            } else if (status == 0xF0 || status == 0xF7) {
                uint32_t length;
                if (!r.varlen(length) || !r.skip(length)) return fail(error, "ends inside a system exclusive event");
                running = 0;
            } else {
                // F1..F6 and F8..FE (system common and real-time bytes) are refused.
                return fail(error, "status byte " + std::to_string(status) + " is not allowed in a file");
            }
        }
        // Notes still sounding end with their track.
        for (int c = 0; c < 16; ++c)
            for (int k = 0; k < 128; ++k)
                while (!open[c][k].empty()) note_off(c, k);
        return true;
    }
};

// Reads an 8-byte chunk head and hands back the body as a view into the same bytes; false when the
// head or the body runs past the end.
bool chunk(Reader& r, uint32_t& type, std::span<const uint8_t>& body) {
    uint32_t length;
    if (!r.be(4, type) || !r.be(4, length) || !r.left(length)) return false;
    body = r.bytes.subspan(r.at, length);
    r.at += length;
    return true;
}

constexpr uint32_t kHeader = 0x4D546864;  // "MThd"
constexpr uint32_t kTrack = 0x4D54726B;   // "MTrk"

}  // namespace

bool midi_read(std::span<const uint8_t> bytes, MidiFile& out, std::string& error) {
    out = MidiFile{};
    Reader file{bytes};
    uint32_t type, format, tracks, division;
    std::span<const uint8_t> body;
    if (!chunk(file, type, body) || type != kHeader || body.size() < 6) {
        error = "not a standard MIDI file (no MThd header)";
        return false;
    }
    Reader header{body};
    // body.size() >= 6 was checked above, so these three reads cannot fail.
    header.be(2, format), header.be(2, tracks), header.be(2, division);
    if (format > 1) return error = "MIDI format " + std::to_string(format) + " is not read, only 0 and 1", false;
    if (division & 0x8000) return error = "time in SMPTE frames is not read, only ticks per quarter note", false;
    if (division == 0) return error = "0 ticks per quarter note", false;
    out.ticks_per_quarter = static_cast<int>(division);
    // Every track adds to the same out.notes; chunks after the last counted track are ignored.
    for (uint32_t t = 0; t < tracks; ++t) {
        const std::string where = "track " + std::to_string(t);
        do {
            if (!chunk(file, type, body)) return error = where + ": runs past the end of the file", false;
        } while (type != kTrack);  // chunks of other kinds are skipped, as the format asks
        const auto reader = std::make_unique<TrackReader>(body, out, where);
        if (!reader->read(error)) return false;
    }
    return true;
}
