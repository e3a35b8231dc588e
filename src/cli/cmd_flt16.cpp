// corvane-cli flt16 encode V... | decode 0xHHHH...
#include "cli/command.h"
#include "document/flt16.h"

#include <cstdio>

namespace {

int run_flt16(const cli::Args& args) {
    if (args.size() < 2 || (args[0] != "encode" && args[0] != "decode"))
        return cli::fail("usage: corvane-cli flt16 encode V... | decode 0xHHHH...");
    const bool encode = args[0] == "encode";
    for (size_t i = 1; i < args.size(); ++i) {
        if (encode) {
            double v;
            if (!cli::parse_double(args[i], v)) return cli::fail("not a number: '" + args[i] + "'");
            std::printf("0x%04X\n", flt16_encode(static_cast<float>(v)));
        } else {
            long code;
            if (!cli::parse_long(args[i], code, 0) || code < 0 || code > 0xFFFF)
                return cli::fail("not a 16-bit code: '" + args[i] + "'");
            std::printf("%.10g\n", flt16_decode(static_cast<uint16_t>(code)));
        }
    }
    return 0;
}

const cli::CliCommand command("flt16", "flt16 encode V... | decode 0xHHHH...", run_flt16);

}  // namespace
