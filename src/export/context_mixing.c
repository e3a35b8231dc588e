#include "export/context_mixing.h"

/* Which of the last eight bytes each context model sees (bit i: the byte i + 1 back). The
   plain orders 0 to 3 and 8 (longer repeats are the match model's), and sparse ones that
   suit machine code: an instruction's operand bytes repeat two or three bytes after its
   opcode, fields of tables repeat every four or eight. */
static const uint8_t kMasks[] = {0x00, 0x01, 0x03, 0x07, 0x02, 0x06, 0x05, 0x0D, 0x08, 0x80, 0xFF, 0x30, 0x0C};
enum {
    kModels = sizeof kMasks,
    kInputs = kModels + 2,  /* the context models, the match model, a constant */
    kMixers = 3,            /* weight sets chosen by the partial byte, the preceding
                               byte, the match's state and the bit's place */
    kCounterBits = 22,      /* entries of the context models' shared table */
    kMatchBits = 18,        /* entries of the match model's table of positions */
    kMatchMinimum = 6,      /* bytes that must agree before a match is followed */
    kCounterLimit = 6,      /* how many bits a counter averages at most: machine code
                               changes its statistics quickly */
    kMixerShift = 16,       /* weights are fixed point with this many fraction bits */
    kMixerRate = 12,
    kFinalRate = 2,
    kRefineRate = 6
};

/* A counter is one 32-bit word: the probability of a 1 in the high 22 bits, kept
   exclusive-or 0x200000 so that a zeroed word says one half, and in the low 10 bits how
   many bits it has seen. */
typedef uint32_t Counter;

typedef struct {
    int32_t weights[256 + 256 + 32][kInputs]; /* the mixers' weight sets */
    uint16_t refine[0x10000][33];    /* probability by preceding and partial byte, and by
                                        the mixed prediction in 33 steps */
    int16_t stretch[4096];           /* the inverse of squash */
    int32_t rate[kCounterLimit + 1]; /* a counter's step after n bits: 1 / (n + 1.5) */
    Counter match_counters[64];      /* by match length and the predicted bit */
    uint32_t slot[kModels];          /* each model's 16 counters for the current half byte */
    uint32_t hash[kModels];          /* each model's context for the current byte */
    Counter* used[kModels + 1];      /* the counters that made the last prediction */
    int32_t inputs[kInputs];
    uint64_t history;                /* the last eight bytes, the latest lowest */
    uint32_t c0, nibble, bits;       /* the partial byte and half byte (with a leading 1) */
    uint32_t match_at, match_length; /* where the match continues, how long it is */
    int32_t* mixer_weights[kMixers];  /* the sets that made the last prediction */
    uint32_t mixer_p[kMixers];        /* and what each predicted */
    int32_t mixer_out[kMixers];       /* the same, stretched */
    int32_t final_weights[256][kMixers]; /* how the mixers are mixed, by the partial byte */
    uint32_t mixed, refined, refine_index;
    const uint8_t* data;             /* the bytes coded so far */
    size_t position;
    uint32_t match_table[1u << kMatchBits];
    Counter counters[1u << kCounterBits];
} Model;

size_t cm_scratch_bytes(void) { return sizeof(Model); }

/* 4096 / (1 + e^-x) at x = -8, -7.5, ..., 8: the logistic function, from which squash
   interpolates. */
static const int16_t kLogistic[33] = {1,    2,    4,    6,    10,   17,   27,   45,   74,   120,  194,
                                      311,  488,  747,  1102, 1546, 2048, 2550, 2994, 3349, 3608, 3785,
                                      3902, 3976, 4022, 4051, 4069, 4079, 4086, 4090, 4092, 4094, 4095};

/* The probability (of 4096) for a stretched value x (ln(p / (1 - p)) times 256). */
static int squash(int x) {
    if (x > 2047) return 4095;
    if (x < -2047) return 1;
    const int w = x & 127, i = (x >> 7) + 16;
    return (kLogistic[i] * (128 - w) + kLogistic[i + 1] * w + 64) >> 7;
}

static int counter_p(Counter c) { return (int)(((c >> 10) ^ 0x200000u) >> 10); }

/* Moves the counter's probability toward the bit by 1 / (n + 1.5) of the way. */
static void counter_update(const Model* m, Counter* c, int bit) {
    const uint32_t n = *c & 1023;
    const int32_t p = (int32_t)((*c >> 10) ^ 0x200000u);
    const int32_t next = p + (int32_t)(((int64_t)(bit << 22) - p) * m->rate[n] >> 16);
    *c = ((uint32_t)next ^ 0x200000u) << 10 | (n < kCounterLimit ? n + 1 : n);
}

/* Each model's 16 counters for the half byte that starts now (`half` 0 for the first
   half, the partial byte for the second). A context owns a row of 16 words: a check that
   tells whose row it is, then the 15 counters of the half byte's bits. Of the two rows it
   may have, it takes the one it owns, else the one that has seen fewer bits, anew. */
static void choose_slots(Model* m, uint32_t half) {
    uint32_t checks[kModels];
    Counter* c = m->counters;
    /* The rows are asked for all at once: they are seldom in the cache. */
    for (int i = 0; i < kModels; ++i) {
        const uint32_t h = (m->hash[i] + half) * 0x9E3779B1u;
        checks[i] = h | 1;
        m->slot[i] = (h >> (32 - kCounterBits)) & ~15u;
        __builtin_prefetch(&c[m->slot[i]]);
        __builtin_prefetch(&c[m->slot[i] ^ 16]);
    }
    for (int i = 0; i < kModels; ++i) {
        uint32_t row = m->slot[i];
        if (c[row] != checks[i] && c[row ^ 16] == checks[i]) {
            row ^= 16;
        } else if (c[row] != checks[i]) {
            if ((c[row + 1] & 1023) > (c[(row ^ 16) + 1] & 1023)) row ^= 16;
            for (int k = 1; k < 16; ++k) c[row + k] = 0;
            c[row] = checks[i];
        }
        m->slot[i] = row;
    }
}

static void choose_contexts(Model* m) {
    for (int i = 0; i < kModels; ++i) {
        uint64_t seen = 0;
        for (int b = 0; b < 8; ++b)
            if (kMasks[i] >> b & 1) seen |= (uint64_t)0xFF << (8 * b);
        const uint64_t h = (m->history & seen) * 0x9E3779B97F4A7C15ull + (uint64_t)(i + 1) * 0xD6E8FEB86659FD93ull;
        m->hash[i] = (uint32_t)(h >> 32);
    }
    choose_slots(m, 0);
}

/* After a whole byte: the contexts move on, and the match continues or a new one is
   looked for among the places where the last kMatchMinimum bytes were seen before. */
static void byte_done(Model* m) {
    const uint8_t byte = (uint8_t)m->c0;
    const uint32_t at = (uint32_t)++m->position;
    m->history = m->history << 8 | byte;
    m->c0 = m->nibble = 1;
    m->bits = 0;
    if (m->match_length && m->data[m->match_at] == byte) {
        ++m->match_at;
        m->match_length += m->match_length < 0xFFFF;
    } else {
        m->match_length = 0;
    }
    if (at >= kMatchMinimum) {
        uint32_t* seen = &m->match_table[(m->history & 0xFFFFFFFFFFFFull) * 0x9E3779B97F4A7C15ull >> (64 - kMatchBits)];
        if (!m->match_length && *seen) {
            uint32_t length = 0;
            while (length < 32 && length < *seen && m->data[*seen - 1 - length] == m->data[at - 1 - length]) ++length;
            if (length >= kMatchMinimum) m->match_at = *seen, m->match_length = length;
        }
        *seen = at;
    }
    choose_contexts(m);
}

static void model_start(Model* m, const uint8_t* data) {
    int at = 0;
    for (int x = -2047; x <= 2047; ++x) {
        const int p = squash(x);
        while (at <= p) m->stretch[at++] = (int16_t)x;
    }
    while (at < 4096) m->stretch[at++] = 2047;
    for (int n = 0; n <= kCounterLimit; ++n) m->rate[n] = (1 << 17) / (2 * n + 3);
    for (int c = 0; c < 256 + 256 + 32; ++c)
        for (int i = 0; i < kInputs; ++i) m->weights[c][i] = (1 << kMixerShift) / 16;
    for (int c = 0; c < 256; ++c)
        for (int k = 0; k < kMixers; ++k) m->final_weights[c][k] = (1 << kMixerShift) / kMixers;
    for (int c = 0; c < 0x10000; ++c)
        for (int j = 0; j < 33; ++j) m->refine[c][j] = (uint16_t)(squash((j - 16) * 128) * 16);
    m->data = data;
    m->c0 = m->nibble = 1;
    choose_contexts(m);
}

/* The probability (of 4096) that the next bit is a 1. */
static int predict(Model* m) {
    for (int i = 0; i < kModels; ++i) {
        m->used[i] = &m->counters[m->slot[i] + m->nibble];
        m->inputs[i] = m->stretch[counter_p(*m->used[i])];
    }
    m->used[kModels] = 0;
    m->inputs[kModels] = 0;
    if (m->match_length) {
        const uint32_t expected = m->data[m->match_at] | 0x100u;
        if (expected >> (8 - m->bits) == m->c0) {
            const uint32_t length = m->match_length < 31 ? m->match_length : 31;
            m->used[kModels] = &m->match_counters[length * 2 + (expected >> (7 - m->bits) & 1)];
            m->inputs[kModels] = m->stretch[counter_p(*m->used[kModels])];
        }
    }
    m->inputs[kModels + 1] = 256;
    const uint32_t match_state = m->used[kModels] ? (m->match_length < 16 ? 1 : m->match_length < 32 ? 2 : 3) : 0;
    m->mixer_weights[0] = m->weights[m->c0];
    m->mixer_weights[1] = m->weights[256 + (m->history & 0xFF)];
    m->mixer_weights[2] = m->weights[512 + match_state * 8 + m->bits];
    int64_t sum = 0;
    for (int k = 0; k < kMixers; ++k) {
        int64_t dot = 0;
        for (int i = 0; i < kInputs; ++i) dot += (int64_t)m->inputs[i] * m->mixer_weights[k][i];
        dot >>= kMixerShift;
        dot = dot < -2047 ? -2047 : dot > 2047 ? 2047 : dot;
        m->mixer_p[k] = (uint32_t)squash((int)dot);
        m->mixer_out[k] = (int32_t)dot;
        sum += dot * m->final_weights[m->c0][k];
    }
    sum >>= kMixerShift;
    m->mixed = (uint32_t)squash(sum < -2047 ? -2047 : sum > 2047 ? 2047 : (int)sum);
    const uint32_t s = (uint32_t)(m->stretch[m->mixed] + 2048), low = s >> 7, weight = s & 127;
    m->refine_index = ((uint32_t)(m->history & 0xFF) << 8 | m->c0) * 33 + low + (weight >> 6);
    const uint16_t* r = m->refine[(uint32_t)(m->history & 0xFF) << 8 | m->c0];
    m->refined = (r[low] * (128 - weight) + r[low + 1] * weight) >> 11;
    const uint32_t p = (m->mixed + 3 * m->refined) >> 2;
    return p < 1 ? 1 : p > 4095 ? 4095 : (int)p;
}

/* A mixer's weight for `input` after a prediction that missed by `error`, bounded (at
   256) whatever the data. */
static int32_t trained(int32_t weight, int32_t input, int32_t error) {
    const int32_t next = weight + (input * error >> 14);
    return next < -(1 << 24) ? -(1 << 24) : next > (1 << 24) ? (1 << 24) : next;
}

static void model_update(Model* m, int bit) {
    for (int i = 0; i <= kModels; ++i)
        if (m->used[i]) counter_update(m, m->used[i], bit);
    const int32_t final_error = ((bit << 12) - (int32_t)m->mixed) * kFinalRate;
    for (int k = 0; k < kMixers; ++k) {
        m->final_weights[m->c0][k] = trained(m->final_weights[m->c0][k], m->mixer_out[k], final_error);
        int32_t* w = m->mixer_weights[k];
        const int32_t error = ((bit << 12) - (int32_t)m->mixer_p[k]) * kMixerRate;
        for (int i = 0; i < kInputs; ++i) w[i] = trained(w[i], m->inputs[i], error);
    }
    uint16_t* r = &m->refine[0][0] + m->refine_index;
    const int32_t goal = (bit << 16) + (bit << kRefineRate) - bit - bit;
    *r = (uint16_t)(*r + ((goal - *r) >> kRefineRate));
    m->c0 = m->c0 << 1 | (uint32_t)bit;
    m->nibble = m->nibble << 1 | (uint32_t)bit;
    if (++m->bits == 4) {
        m->nibble = 1;
        choose_slots(m, m->c0);
    }
}

size_t cm_encode(const uint8_t* in, size_t size, uint8_t* out, size_t out_capacity, void* scratch) {
    Model* m = scratch;
    model_start(m, in);
    uint32_t low = 0, high = 0xFFFFFFFFu;
    size_t written = 0;
    for (size_t at = 0; at < size; ++at) {
        for (int b = 7; b >= 0; --b) {
            const int bit = in[at] >> b & 1;
            const uint32_t middle = low + (uint32_t)((uint64_t)(high - low) * (uint32_t)predict(m) >> 12);
            if (bit) high = middle;
            else low = middle + 1;
            model_update(m, bit);
            while (((low ^ high) & 0xFF000000u) == 0) {
                if (written == out_capacity) return 0;
                out[written++] = (uint8_t)(high >> 24);
                low <<= 8;
                high = high << 8 | 0xFF;
            }
        }
        byte_done(m);
    }
    for (int i = 0; i < 4; ++i, low <<= 8) {
        if (written == out_capacity) return 0;
        out[written++] = (uint8_t)(low >> 24);
    }
    return written;
}

int cm_decode(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size, void* scratch) {
    Model* m = scratch;
    model_start(m, out);
    const uint8_t* end = in + in_size;
    uint32_t low = 0, high = 0xFFFFFFFFu, code = 0;
    for (int i = 0; i < 4; ++i) {
        if (in == end) return 0;
        code = code << 8 | *in++;
    }
    for (size_t at = 0; at < out_size; ++at) {
        for (int b = 0; b < 8; ++b) {
            const uint32_t middle = low + (uint32_t)((uint64_t)(high - low) * (uint32_t)predict(m) >> 12);
            const int bit = code <= middle;
            if (bit) high = middle;
            else low = middle + 1;
            model_update(m, bit);
            while (((low ^ high) & 0xFF000000u) == 0) {
                if (in == end) return 0;
                code = code << 8 | *in++;
                low <<= 8;
                high = high << 8 | 0xFF;
            }
        }
        out[at] = (uint8_t)m->c0;
        byte_done(m);
    }
    return 1;
}
