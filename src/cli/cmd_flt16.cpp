// corvane-cli flt16 encode V... | flt16 decode 0xHHHH...
#include "cli/command.h"
#include "document/flt16.h"

#include <cstdio>

namespace {

// Each value is read as a double, narrowed to float and printed as four hex digits; the first bad
// value stops the run, after the earlier ones are printed.
int run_encode(const cli::Options& o) {
    for (const std::string& text : o.plain) {
        double v;
        if (!cli::parse_double(text, v)) return cli::fail("not a number: '" + text + "'");
        std::printf("0x%04X\n", flt16_encode(static_cast<float>(v)));
    }
    return 0;
}

int run_decode(const cli::Options& o) {
    for (const std::string& text : o.plain) {
        long code;
        // Codes below 0 or above 0xFFFF are refused, so the cast to uint16_t never truncates.
        if (!cli::parse_long(text, code, 0) || code < 0 || code > 0xFFFF)
            return cli::fail("not a 16-bit code: '" + text + "'");
        std::printf("%.10g\n", flt16_decode(static_cast<uint16_t>(code)));
    }
    return 0;
}

// Both forms share the name flt16; .more lets several values follow the first.
const cli::CliCommand command("flt16", {
    {.words = "flt16 encode", .after = "V...", .plain = 1, .more = true, .run = run_encode},
    {.words = "flt16 decode", .after = "0xHHHH...", .plain = 1, .more = true, .run = run_decode},
});

}  // namespace
