#include "export/context_mixing.h"

/* Which of the last eight bytes each hashed context model sees (the latest lowest). The
   preceding byte alone has a table of its own; these are the two before it, and sparse
   ones that suit machine code: an instruction's operand bytes repeat two or three bytes
   after its opcode, fields of tables every four. Those that skip the preceding byte are
   known a byte early, so their rows are fetched ahead. */
static const uint64_t kMasks[] = {0xFFFF, 0xFFFF00, 0xFFFF0000};
enum {
    kHashed = sizeof kMasks / sizeof kMasks[0],
    kModels = kHashed + 2,  /* the hashed ones, the preceding byte's, and no context's */
    kInputs = kModels + 2,  /* the context models, the match model, a constant */
    kTableBits = 20,        /* counters in the hashed models' shared table */
    kMatchBits = 16,        /* entries of the match model's table of positions */
    kMatchMinimum = 6,      /* bytes that must agree before a match is followed */
    kMatchSkip = 16,        /* from this length on, a byte is first coded as "the
                               match's next byte or not" and, when it is, that is all */
    kCounterLimit = 6,      /* how many bits a counter averages at most: machine code
                               changes its statistics quickly */
    kMixerRate = 6,
    kRefineRate = 6
};

/* A counter is 16 bits: the probability of a 1 in the high 12, kept exclusive-or 0x800
   so that a zeroed counter says one half, and in the low 4 how many bits it has seen. */
typedef uint16_t Counter;

/* A row is what one context knows about one half byte: a check that tells whose row it
   is, then the 15 counters of the half byte's bits (by the bits seen so far, with a
   leading 1). Two rows share a cache line, and a context may take either. */
typedef Counter Row[16];

typedef struct {
    int32_t weights[2 * 256][kInputs]; /* by the preceding byte, and whether a match predicts */
    uint16_t refine[256][33];          /* probability by the partial byte and the mixed
                                          prediction in 33 steps */
    int16_t stretch[4096];             /* the inverse of squash */
    int16_t squash[4096];              /* squash of -2048 to 2047 */
    int32_t rate[kCounterLimit + 1];   /* a counter's step after n bits: 1 / (n + 1.5) */
    Counter match_counters[64];        /* by match length and the predicted bit */
    Counter skip_counters[64];         /* "the match's byte", by match length */
    Counter* row[kModels];             /* each model's row for the current half byte */
    Counter* match_counter;            /* the match model's counter in the last prediction */
    int32_t* weight;                   /* the weight set of the last prediction */
    int32_t inputs[kInputs];
    uint32_t hash[kHashed];            /* each hashed model's context for the current byte */
    uint64_t history;                  /* the last eight bytes, the latest lowest */
    uint32_t c0, nibble, bits;         /* the partial byte and half byte (with a leading 1) */
    uint32_t match_at, match_length;   /* where the match continues, how long it is */
    int match_missed;                  /* the match's byte was coded as not the next */
    uint32_t* match_slot;              /* where the last six bytes are to be remembered */
    uint32_t mixed, refine_index;
    const uint8_t* data;               /* the bytes coded so far */
    uint32_t position;
    Row order1[256 * 17];              /* by the preceding byte and the first half byte */
    Row order0[17];                    /* by the first half byte */
    uint32_t match_table[1u << kMatchBits];
    Row table[1u << (kTableBits - 4)] __attribute__((aligned(64)));
} Model;

size_t cm_scratch_bytes(void) { return sizeof(Model) + 63; }

/* 4096 / (1 + e^-x) at x = -8, -7.5, ..., 8: the logistic function, from which squash
   interpolates. */
static const int16_t kLogistic[33] = {1,    2,    4,    6,    10,   17,   27,   45,   74,   120,  194,
                                      311,  488,  747,  1102, 1546, 2048, 2550, 2994, 3349, 3608, 3785,
                                      3902, 3976, 4022, 4051, 4069, 4079, 4086, 4090, 4092, 4094, 4095};

/* The probability (of 4096) for a stretched value x (ln(p / (1 - p)) times 256). */
static int logistic(int x) {
    if (x > 2047) return 4095;
    if (x < -2047) return 1;
    const int w = x & 127, i = (x >> 7) + 16;
    return (kLogistic[i] * (128 - w) + kLogistic[i + 1] * w + 64) >> 7;
}

static int clamp_stretched(int64_t x) { return x < -2047 ? -2047 : x > 2047 ? 2047 : (int)x; }

static int counter_p(Counter c) { return (c >> 4) ^ 0x800; }

/* The counter moved toward the bit by 1 / (n + 1.5) of the way. */
static Counter counter_next(const Model* m, Counter c, int bit) {
    const uint32_t n = c & 15;
    const int32_t p = counter_p(c);
    const int32_t next = p + ((((bit << 12) - p) * m->rate[n]) >> 16);
    return (Counter)(((uint32_t)next ^ 0x800u) << 4 | (n < kCounterLimit ? n + 1 : n));
}

/* A context's place in the table: its row pair in the high bits, its check in the low. */
static uint32_t row_hash(uint32_t hash, uint32_t half) { return (hash + half) * 0x9E3779B1u; }
static uint32_t row_index(uint32_t hash, uint32_t half) { return row_hash(hash, half) >> (32 - kTableBits + 4); }

/* Each model's row for the half byte that starts now (`half` 0 for the first half, the
   partial byte for the second). Of the two rows a context may have, it takes the one it
   owns, else the one that has seen fewer bits, anew. */
static void choose_rows(Model* m, uint32_t half) {
    for (int i = 0; i < kHashed; ++i) {
        const uint32_t h = row_hash(m->hash[i], half), index = h >> (32 - kTableBits + 4);
        const Counter check = (Counter)(h | 1);
        Counter* row = m->table[index];
        if (row[0] != check) {
            Counter* other = m->table[index ^ 1];
            if (other[0] == check) {
                row = other;
            } else {
                if ((row[1] & 15) > (other[1] & 15)) row = other;
                for (int k = 1; k < 16; ++k) row[k] = 0;
                row[0] = check;
            }
        }
        m->row[i] = row;
    }
    const uint32_t first = half ? (half & 15) + 1 : 0;
    m->row[kHashed] = m->order1[(m->history & 0xFF) * 17 + first];
    m->row[kHashed + 1] = m->order0[first];
}

/* The second half byte's rows are asked for while its last bit is still to come. */
static void fetch_second_half(const Model* m) {
    for (int i = 0; i < kHashed; ++i) {
        __builtin_prefetch(m->table[row_index(m->hash[i], m->c0 << 1)]);
        __builtin_prefetch(m->table[row_index(m->hash[i], m->c0 << 1 | 1)]);
    }
}

static uint32_t context_hash(uint64_t history, int model) {
    return (uint32_t)(((history & kMasks[model]) * 0x9E3779B97F4A7C15ull + (uint64_t)(model + 1) * 0xD6E8FEB86659FD93ull) >> 32);
}

/* The next byte's first rows of the models that see this byte are asked for while its
   last bit is still to come. */
static void fetch_next_byte(const Model* m) {
    for (int i = 0; i < kHashed; ++i) {
        if (!(kMasks[i] & 0xFF)) continue;
        for (uint32_t bit = 0; bit < 2; ++bit)
            __builtin_prefetch(m->table[row_index(context_hash(m->history << 8 | (m->c0 << 1 & 0xFF) | bit, i), 0)]);
    }
}

/* The contexts of the byte to come; the rows of the one after it are fetched where they
   are known already. */
static void choose_contexts(Model* m) {
    for (int i = 0; i < kHashed; ++i) {
        m->hash[i] = context_hash(m->history, i);
        if (!(kMasks[i] & 0xFF)) __builtin_prefetch(m->table[row_index(context_hash(m->history << 8, i), 0)]);
    }
}

/* The match continues, or one starts where the six bytes before the last were seen
   before and the last agrees too. The table's entry is read a byte after it was asked
   for, when it is in the cache. */
static void follow_match(Model* m, uint8_t byte) {
    const uint32_t at = m->position;
    if (m->match_length && m->data[m->match_at] == byte) {
        ++m->match_at;
        m->match_length += m->match_length < 0xFFFF;
    } else {
        m->match_length = 0;
    }
    if (m->match_slot) {
        const uint32_t from = *m->match_slot;
        *m->match_slot = at - 1;
        if (!m->match_length && from) {
            uint32_t length = 0;
            while (length < 32 && length <= from && m->data[from - length] == m->data[at - 1 - length]) ++length;
            if (length > kMatchMinimum) m->match_at = from + 1, m->match_length = length;
        }
    }
    m->match_slot = 0;
    if (at >= kMatchMinimum) {
        m->match_slot = &m->match_table[(m->history & 0xFFFFFFFFFFFFull) * 0x9E3779B97F4A7C15ull >> (64 - kMatchBits)];
        __builtin_prefetch(m->match_slot);
    }
}

/* After a whole byte: the contexts and the match move on. */
static void byte_done(Model* m, uint8_t byte) {
    ++m->position;
    m->history = m->history << 8 | byte;
    m->c0 = m->nibble = 1;
    m->bits = 0;
    follow_match(m, byte);
    choose_contexts(m);
}

static void model_start(Model* m, const uint8_t* data) {
    for (int x = -2048; x < 2048; ++x) m->squash[x + 2048] = (int16_t)logistic(x);
    int at = 0;
    for (int x = -2047; x <= 2047; ++x)
        while (at <= m->squash[x + 2048]) m->stretch[at++] = (int16_t)x;
    while (at < 4096) m->stretch[at++] = 2047;
    for (int n = 0; n <= kCounterLimit; ++n) m->rate[n] = (1 << 17) / (2 * n + 3);
    for (int c = 0; c < 2 * 256; ++c)
        for (int i = 0; i < kInputs; ++i) m->weights[c][i] = (1 << 16) / 4;
    for (int c = 0; c < 256; ++c)
        for (int j = 0; j < 33; ++j) m->refine[c][j] = (uint16_t)(logistic((j - 16) * 128) * 16);
    m->data = data;
    m->c0 = m->nibble = 1;
    choose_contexts(m);
}

/* The match model's say on the next bit: the counter for its length and the bit its
   byte has there, while the partial byte agrees with that byte. */
static Counter* match_prediction(Model* m) {
    if (!m->match_length || m->match_missed) return 0;
    const uint32_t expected = m->data[m->match_at] | 0x100u;
    if (expected >> (8 - m->bits) != m->c0) return 0;
    const uint32_t length = m->match_length < 31 ? m->match_length : 31;
    return &m->match_counters[length * 2 + (expected >> (7 - m->bits) & 1)];
}

/* The probability (of 4096) that the next bit is a 1. */
static int predict(Model* m) {
    for (int i = 0; i < kModels; ++i) m->inputs[i] = m->stretch[counter_p(m->row[i][m->nibble])];
    m->match_counter = match_prediction(m);
    m->inputs[kModels] = m->match_counter ? m->stretch[counter_p(*m->match_counter)] : 0;
    m->inputs[kModels + 1] = 256;
    m->weight = m->weights[(m->match_counter ? 256 : 0) + (m->history & 0xFF)];
    int64_t dot = 0;
    for (int i = 0; i < kInputs; ++i) dot += (int64_t)m->inputs[i] * m->weight[i];
    const int mixed = clamp_stretched(dot >> 16);
    m->mixed = (uint32_t)m->squash[mixed + 2048];
    const uint32_t s = (uint32_t)(mixed + 2048), low = s >> 7, weight = s & 127;
    const uint16_t* r = m->refine[m->c0];
    m->refine_index = m->c0 * 33 + low + (weight >> 6);
    const uint32_t refined = (r[low] * (128 - weight) + r[low + 1] * weight) >> 11;
    const uint32_t p = (m->mixed + refined) >> 1;
    return p < 1 ? 1 : p > 4095 ? 4095 : (int)p;
}

/* A mixer's weight for `input` after a prediction that missed by `error`, bounded (at
   256) whatever the data. */
static int32_t trained(int32_t weight, int32_t input, int32_t error) {
    const int32_t next = weight + (input * error >> 14);
    return next < -(1 << 24) ? -(1 << 24) : next > (1 << 24) ? (1 << 24) : next;
}

static void model_update(Model* m, int bit) {
    for (int i = 0; i < kModels; ++i) m->row[i][m->nibble] = counter_next(m, m->row[i][m->nibble], bit);
    if (m->match_counter) *m->match_counter = counter_next(m, *m->match_counter, bit);
    const int32_t error = ((bit << 12) - (int32_t)m->mixed) * kMixerRate;
    for (int i = 0; i < kInputs; ++i) m->weight[i] = trained(m->weight[i], m->inputs[i], error);
    uint16_t* r = &m->refine[0][0] + m->refine_index;
    const int32_t goal = (bit << 16) + (bit << kRefineRate) - bit - bit;
    *r = (uint16_t)(*r + ((goal - *r) >> kRefineRate));
    m->c0 = m->c0 << 1 | (uint32_t)bit;
    m->nibble = m->nibble << 1 | (uint32_t)bit;
    if (++m->bits == 4) {
        m->nibble = 1;
        choose_rows(m, m->c0);
    } else if (m->bits == 3) {
        fetch_second_half(m);
    } else if (m->bits == 7) {
        fetch_next_byte(m);
    }
}

/* The counter of "the next byte is the match's", when the match is long enough to ask. */
static Counter* skip_counter(Model* m) {
    if (m->match_length < kMatchSkip) return 0;
    return &m->skip_counters[m->match_length < 63 ? m->match_length : 63];
}

static int skip_p(const Counter* c) {
    const int p = counter_p(*c);
    return p < 1 ? 1 : p;
}

/* A binary arithmetic coder; `p` is the probability (of 4096) of a 1. */
typedef struct {
    uint32_t low, high, code;
    const uint8_t *in, *end; /* decoding */
    uint8_t* out;            /* encoding */
    size_t written, capacity;
    int failed;              /* out of room, or out of data */
} Coder;

static void encode_bit(Coder* c, int p, int bit) {
    const uint32_t middle = c->low + (uint32_t)((uint64_t)(c->high - c->low) * (uint32_t)p >> 12);
    if (bit) c->high = middle;
    else c->low = middle + 1;
    while (((c->low ^ c->high) & 0xFF000000u) == 0) {
        if (c->written == c->capacity) {
            c->failed = 1;
            return;
        }
        c->out[c->written++] = (uint8_t)(c->high >> 24);
        c->low <<= 8;
        c->high = c->high << 8 | 0xFF;
    }
}

static int decode_bit(Coder* c, int p) {
    const uint32_t middle = c->low + (uint32_t)((uint64_t)(c->high - c->low) * (uint32_t)p >> 12);
    const int bit = c->code <= middle;
    if (bit) c->high = middle;
    else c->low = middle + 1;
    while (((c->low ^ c->high) & 0xFF000000u) == 0) {
        if (c->in == c->end) {
            c->failed = 1;
            return 0;
        }
        c->code = c->code << 8 | *c->in++;
        c->low <<= 8;
        c->high = c->high << 8 | 0xFF;
    }
    return bit;
}

/* The scratch's model, on a cache line's boundary. */
static Model* model_in(void* scratch) { return (Model*)(((uintptr_t)scratch + 63) & ~(uintptr_t)63); }

/* Whether the byte is the long match's next one, said (and learnt) before its bits are. */
static int skipped(Model* m, Counter* s, int same) {
    *s = counter_next(m, *s, same);
    m->match_missed = !same;
    if (same) byte_done(m, m->data[m->match_at]);
    else choose_rows(m, 0);
    return same;
}

size_t cm_encode(const uint8_t* in, size_t size, uint8_t* out, size_t out_capacity, void* scratch) {
    Model* m = model_in(scratch);
    model_start(m, in);
    Coder c = {.high = 0xFFFFFFFFu, .out = out, .capacity = out_capacity};
    for (size_t at = 0; at < size && !c.failed; ++at) {
        Counter* s = skip_counter(m);
        m->match_missed = 0;
        if (s) {
            const int same = in[at] == m->data[m->match_at];
            encode_bit(&c, skip_p(s), same);
            if (skipped(m, s, same)) continue;
        } else {
            choose_rows(m, 0);
        }
        for (int b = 7; b >= 0; --b) {
            const int bit = in[at] >> b & 1;
            encode_bit(&c, predict(m), bit);
            model_update(m, bit);
        }
        byte_done(m, in[at]);
    }
    for (int i = 0; i < 4; ++i, c.low <<= 8) {
        if (c.written == out_capacity) return 0;
        out[c.written++] = (uint8_t)(c.low >> 24);
    }
    return c.failed ? 0 : c.written;
}

int cm_decode(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size, void* scratch) {
    Model* m = model_in(scratch);
    model_start(m, out);
    Coder c = {.high = 0xFFFFFFFFu, .in = in, .end = in + in_size};
    for (int i = 0; i < 4; ++i) {
        if (c.in == c.end) return 0;
        c.code = c.code << 8 | *c.in++;
    }
    for (size_t at = 0; at < out_size && !c.failed; ++at) {
        Counter* s = skip_counter(m);
        m->match_missed = 0;
        if (s) {
            if (skipped(m, s, decode_bit(&c, skip_p(s)))) {
                out[at] = (uint8_t)m->history;
                continue;
            }
        } else {
            choose_rows(m, 0);
        }
        for (int b = 0; b < 8; ++b) model_update(m, decode_bit(&c, predict(m)));
        out[at] = (uint8_t)m->c0;
        byte_done(m, (uint8_t)m->c0);
    }
    return !c.failed;
}
