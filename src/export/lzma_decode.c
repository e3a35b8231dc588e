/* Raw LZMA decoding: a range decoder over adaptive bit probabilities, literals coded by
   their context, matches by length and distance, and the four most recent distances. */
#include "export/lzma_decode.h"

/* Format constants: twelve coder states, up to 16 position states, 11-bit probabilities starting
   at half (1024 of 2048), and matches of at least two bytes. */
enum {
    kStates = 12,
    kPosStatesMax = 16,
    kProbInit = 1024,
    kLenLowBits = 3,
    kLenHighBits = 8,
    /* Two choice bits, a low and a mid 8-symbol tree per position state, and one 256-symbol high
       tree: 2 + 256 + 256 = 514. */
    kLenProbs = 2 + 2 * kPosStatesMax * 8 + 256,
    kFullDistances = 128,
    kEndPosModel = 14,
    kAlignBits = 4,
    kMatchMin = 2
};

/* Where each model's probabilities start in the scratch. */
enum {
    /* Each offset is the previous one plus its size, e.g. kIsRep is 12 states times 16 position
       states = 192; the literal tables start at 1847. */
    kIsMatch = 0,
    kIsRep = kIsMatch + (kStates << 4),
    kIsRepG0 = kIsRep + kStates,
    kIsRepG1 = kIsRepG0 + kStates,
    kIsRepG2 = kIsRepG1 + kStates,
    kIsRep0Long = kIsRepG2 + kStates,
    kPosSlot = kIsRep0Long + (kStates << 4),
    kSpecPos = kPosSlot + (4 << 6),
    kAlign = kSpecPos + kFullDistances - kEndPosModel + 1,
    kLenCoder = kAlign + (1 << kAlignBits),
    kRepLenCoder = kLenCoder + kLenProbs,
    kLiteral = kRepLenCoder + kLenProbs
};

typedef struct {
    const uint8_t* in;
    const uint8_t* end;
    uint32_t range, code;
    /* Set by the first read past the end; reads from then on return 0, and the decode loop ends
       before its next step. */
    int overrun; /* read past the input */
} RangeDecoder;

static uint8_t next_byte(RangeDecoder* rc) {
    if (rc->in == rc->end) {
        rc->overrun = 1;
        return 0;
    }
    return *rc->in++;
}

static void normalize(RangeDecoder* rc) {
    /* Keeps range at least 2^24 by shifting in one input byte whenever it drops below. */
    if (rc->range < (1u << 24)) {
        rc->range <<= 8;
        rc->code = (rc->code << 8) | next_byte(rc);
    }
}

static unsigned bit(RangeDecoder* rc, uint16_t* p) {
    /* Bit 0 takes the share p/2048 of the range; p then moves 1/32 of the way toward the decoded
       bit, so 1024 becomes 1056 after a 0 and 992 after a 1. */
    const uint32_t bound = (rc->range >> 11) * *p;
    unsigned b;
    if (rc->code < bound) {
        *p = (uint16_t)(*p + (((1u << 11) - *p) >> 5));
        rc->range = bound;
        b = 0;
    } else {
        *p = (uint16_t)(*p - (*p >> 5));
        rc->code -= bound;
        rc->range -= bound;
        b = 1;
    }
    normalize(rc);
    return b;
}

static uint32_t direct_bits(RangeDecoder* rc, unsigned count) {
    uint32_t result = 0;
    while (count--) {
        /* Halving the range gives each direct bit an even chance, with no probability kept. */
        rc->range >>= 1;
        const uint32_t one = rc->code >= rc->range;
        if (one) rc->code -= rc->range;
        result = (result << 1) | one;
        normalize(rc);
    }
    return result;
}

static unsigned tree(RangeDecoder* rc, uint16_t* probs, unsigned bits) {
    /* m carries a leading 1, so entries 1 to 2^bits - 1 form the tree; for 3 bits m ends in 8..15
       and the result is 0..7. */
    unsigned m = 1;
    for (unsigned i = 0; i < bits; ++i) m = (m << 1) | bit(rc, probs + m);
    return m - (1u << bits);
}

static unsigned reverse_tree(RangeDecoder* rc, uint16_t* probs, unsigned bits) {
    unsigned m = 1, symbol = 0;
    /* Same walk, but the first decoded bit is the least significant of the result. */
    for (unsigned i = 0; i < bits; ++i) {
        const unsigned b = bit(rc, probs + m);
        m = (m << 1) | b;
        symbol |= b << i;
    }
    return symbol;
}

static unsigned length(RangeDecoder* rc, uint16_t* probs, unsigned pos_state) {
    /* Lengths 0..7 come from the low tree, 8..15 from the mid one, 16..271 from the high one; the
       caller adds kMatchMin. */
    uint16_t* low = probs + 2;
    uint16_t* mid = low + (kPosStatesMax << kLenLowBits);
    uint16_t* high = mid + (kPosStatesMax << kLenLowBits);
    if (!bit(rc, probs + 0)) return tree(rc, low + (pos_state << kLenLowBits), kLenLowBits);
    if (!bit(rc, probs + 1)) return 8 + tree(rc, mid + (pos_state << kLenLowBits), kLenLowBits);
    return 16 + tree(rc, high, kLenHighBits);
}

static uint32_t distance(RangeDecoder* rc, uint16_t* probs, unsigned len) {
    /* The result is the distance minus one. Slot 9 gives direct = 3 and a base of 3 << 3 = 24,
       then three reverse-tree bits make 24..31; from slot 14 on, the last four bits use the align
       tree. */
    const unsigned len_state = len < 3 ? len : 3;
    const unsigned slot = tree(rc, probs + kPosSlot + (len_state << 6), 6);
    if (slot < 4) return slot;
    const unsigned direct = (slot >> 1) - 1;
    uint32_t dist = (2u | (slot & 1u)) << direct;
    if (slot < kEndPosModel) return dist + reverse_tree(rc, probs + kSpecPos + dist - slot, direct);
    dist += direct_bits(rc, direct - kAlignBits) << kAlignBits;
    return dist + reverse_tree(rc, probs + kAlign, kAlignBits);
}

size_t lzma_decode_scratch_words(LzmaProps props) {
    /* 0x300 probabilities per literal context and 2^(lc+lp) contexts; lc = 3, lp = 0 gives 1847 +
       6144 = 7991 words. */
    return (size_t)kLiteral + ((size_t)0x300 << (props.lc + props.lp));
}

static uint8_t literal(RangeDecoder* rc, uint16_t* probs, unsigned state, unsigned match_byte) {
    unsigned symbol = 1;
    /* Just after a match, bits use probabilities chosen by the matching byte's bit (offset 256 or
       512) until one differs; the rest use the plain tree. */
    if (state >= 7) {
        do {
            const unsigned match_bit = (match_byte >> 7) & 1;
            match_byte <<= 1;
            const unsigned b = bit(rc, probs + ((1 + match_bit) << 8) + symbol);
            symbol = (symbol << 1) | b;
            if (b != match_bit) break;
        } while (symbol < 0x100);
    }
    while (symbol < 0x100) symbol = (symbol << 1) | bit(rc, probs + symbol);
    return (uint8_t)symbol;
}

int lzma_decode(LzmaProps props, const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size,
                uint16_t* probs) {
    /* Needs five bytes at least: a first byte that must be zero and the four initial code bytes. */
    if (props.lc > 8 || props.lp > 4 || props.pb > 4 || in_size < 5 || in[0] != 0) return 0;
    const size_t words = lzma_decode_scratch_words(props);
    /* Every probability is reset here, so the scratch needs no prior contents. */
    for (size_t i = 0; i < words; ++i) probs[i] = kProbInit;
    RangeDecoder rc = {in + 1, in + in_size, 0xFFFFFFFFu, 0, 0};
    for (int i = 0; i < 4; ++i) rc.code = (rc.code << 8) | next_byte(&rc);

    const unsigned pb_mask = (1u << props.pb) - 1, lp_mask = (1u << props.lp) - 1;
    uint32_t rep0 = 0, rep1 = 0, rep2 = 0, rep3 = 0;
    unsigned state = 0;
    size_t pos = 0;
    while (pos < out_size && !rc.overrun) {
        const unsigned pos_state = (unsigned)pos & pb_mask;
        if (!bit(&rc, probs + kIsMatch + (state << 4) + pos_state)) {
            const unsigned prev = pos ? out[pos - 1] : 0;
            uint16_t* lit = probs + kLiteral +
                            0x300 * ((((unsigned)pos & lp_mask) << props.lc) + (prev >> (8 - props.lc)));
            const unsigned match_byte = state >= 7 && rep0 < pos ? out[pos - rep0 - 1] : 0;
            /* After a match the literal needs a byte rep0 + 1 back; data pointing before the
               output is refused. */
            if (state >= 7 && rep0 >= pos) return 0;
            out[pos++] = literal(&rc, lit, state, match_byte);
            state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
            continue;
        }
        unsigned len;
        if (!bit(&rc, probs + kIsRep + state)) {
            rep3 = rep2;
            rep2 = rep1;
            rep1 = rep0;
            len = length(&rc, probs + kLenCoder, pos_state);
            state = state < 7 ? 7 : 10;
            rep0 = distance(&rc, probs, len);
            /* The all-ones distance ends the data; the final check then decides by whether the
               output is full. */
            if (rep0 == 0xFFFFFFFFu) break;  /* the end marker */
        } else {
            if (!bit(&rc, probs + kIsRepG0 + state)) {
                if (!bit(&rc, probs + kIsRep0Long + (state << 4) + pos_state)) {
                    /* A short rep copies one byte from rep0 + 1 back, with no length. */
                    if (rep0 >= pos) return 0;
                    state = state < 7 ? 9 : 11;
                    out[pos] = out[pos - rep0 - 1];
                    ++pos;
                    continue;
                }
            } else {
                /* The chosen older distance moves to rep0 and those in front of it shift back one
                   place. */
                uint32_t dist;
                if (!bit(&rc, probs + kIsRepG1 + state)) {
                    dist = rep1;
                } else {
                    if (!bit(&rc, probs + kIsRepG2 + state)) {
                        dist = rep2;
                    } else {
                        dist = rep3;
                        rep3 = rep2;
                    }
                    rep2 = rep1;
                }
                rep1 = rep0;
                rep0 = dist;
            }
            len = length(&rc, probs + kRepLenCoder, pos_state);
            state = state < 7 ? 8 : 11;
        }
        if (rep0 >= pos) return 0;
        /* Copies byte by byte so an overlapping match repeats itself (rep0 = 0 repeats the last
           byte), stopping at out_size even when the length goes on. */
        for (len += kMatchMin; len > 0 && pos < out_size; --len, ++pos) out[pos] = out[pos - rep0 - 1];
    }
    /* Success only with every byte written and no read past the input. */
    return pos == out_size && !rc.overrun;
}
