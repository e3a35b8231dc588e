/*
 * Runs a script from the command line. It takes the text from an argument, a '@' file or standard
 * input, compiles it, and matches the remaining plain arguments to the compiled parameters. It
 * then calls the code once or --repeat times, printing the result and any reference or array
 * arguments after each call. With --engine, every engine binding becomes a printer that echoes its
 * call, and the two channel functions use a local 256-entry array reset to zero. --bytes prints
 * the code in hex and --listing its native translation before the runs.
 */
#include "cli/script_run.h"

#include "script/bindings.h"
#include "script/compiler.h"
#include "script/script_call.h"
#include "script/x87_emit.h"
#include "platform/file/read_file.h"
#include "platform/ia32/layout.h"
#include "platform/ia32/machine.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// One argument as given: a value, &value, or [a,b,...].
struct GivenArg {
    ia32::CallArg::Kind kind;
    std::vector<double> values;
};

// "[1,2]" gives an Array of {1,2}, "[]" an empty Array, "&3" a Ref holding 3, and "3" a Value of
// 3.
bool parse_arg(const std::string& text, GivenArg& out) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        out.kind = ia32::CallArg::Kind::Array;
        const std::string body = text.substr(1, text.size() - 2);
        size_t start = 0;
        // The empty check lets "[]" yield no values instead of parsing an empty item.
        while (!body.empty() && start <= body.size()) {
            const size_t comma = body.find(',', start);
            const std::string item = body.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            double v;
            if (!cli::parse_double(item, v)) return false;
            out.values.push_back(v);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return true;
    }
    double v;
    const bool ref = !text.empty() && text[0] == '&';
    if (!cli::parse_double(ref ? text.substr(1) : text, v)) return false;
    out.kind = ref ? ia32::CallArg::Kind::Ref : ia32::CallArg::Kind::Value;
    out.values.push_back(v);
    return true;
}

// Matches the arguments to the compiled script's parameter list. The declared arrays
// (up to 4 GiB each) must fit the machine's argument area before any is allocated.
bool match_args(const std::vector<std::string>& args, std::vector<GivenArg>& given, std::string& error) {
    const ScriptCompiler& c = script_compiler();
    // A negative param_count counts as zero.
    const size_t params = c.param_count > 0 ? size_t(c.param_count) : 0;
    if (args.size() != params) {
        error = "the script takes " + std::to_string(params) + " argument(s), " + std::to_string(args.size()) + " given";
        return false;
    }
    // The sizes of the array parameters (arity below 1) are summed in 64 bits and compared with
    // kArgSize before any argument is parsed, so an oversized declaration is reported first.
    uint64_t area = 0;
    for (size_t k = 0; k < params; ++k)
        if (c.symbols[k].operand.is(OperandKind::ArgPointer) && c.symbols[k].arity < 1)
            area += ia32::argument_area_bytes(c.symbols[k].size);
    if (area > ia32::kArgSize) return error = "ERROR: arguments too large", false;
    for (size_t k = 0; k < params; ++k) {
        const ScriptSymbol& s = c.symbols[k];
        const std::string& name = c.symbol_names[k];
        GivenArg g;
        if (!parse_arg(args[k], g)) return error = "bad argument '" + args[k] + "'", false;
        // A parameter with arity 1 or more is a function and cannot take a value from the command
        // line.
        if (s.arity >= 1) return error = "function parameter " + name + " cannot be given here", false;
        const bool pointer = s.operand.is(OperandKind::ArgPointer);
        // An ArgPointer with a nonzero size wants an array, one with size zero wants a reference,
        // and anything else wants a plain value.
        const auto want = !pointer ? ia32::CallArg::Kind::Value
                          : s.size ? ia32::CallArg::Kind::Array : ia32::CallArg::Kind::Ref;
        if (g.kind != want) {
            const char* form = want == ia32::CallArg::Kind::Value ? "a number"
                               : want == ia32::CallArg::Kind::Ref ? "&number" : "[a,b,...]";
            return error = "parameter " + name + " needs " + form, false;
        }
        if (want == ia32::CallArg::Kind::Array) {
            if (g.values.size() > s.size)
                return error = "array " + name + " holds " + std::to_string(s.size) + " elements", false;
            // Shorter arrays are padded with zeros to the declared size: "[1]" for three elements
            // passes {1,0,0}.
            g.values.resize(s.size, 0.0);
        }
        given.push_back(std::move(g));
    }
    return true;
}

// Engine functions for the command line: each prints its call and returns 0; GET_CHAN
// and SET_CHAN use a channel array that starts at zero.
float channels[256];

template <int I>
double print_call(const double* a) {
    const BindingSignature sig = parse_binding_signature(engine_bindings[I].signature);
    std::printf("%.*s(", sig.name_length, sig.name);
    for (int k = 0; k < sig.arity; ++k) std::printf("%s%.17g", k ? "," : "", a[k]);
    std::printf(")\n");
    return 0.0;
}

// Truncates toward zero: 3.9 gives 3, -0.5 gives -0.0, which passes t >= 0 and becomes 0, and 256
// gives -1.
int channel_index(double c) {
    const double t = std::trunc(c);
    return t >= 0 && t < 256 ? int(t) : -1;
}

// An out-of-range channel reads as 0.
double get_chan(const double* a) {
    const int c = channel_index(a[0]);
    return c < 0 ? 0.0 : channels[c];
}

double set_chan(const double* a) {
    const int c = channel_index(a[0]);
    // An out-of-range channel is ignored, and the value is narrowed to float.
    if (c >= 0) channels[c] = float(a[1]);
    return 0.0;
}

// The fold gives every binding index from 0 to the count a printer; GetChan and SetChan are then
// overwritten with the channel functions.
template <int... I>
void install_printers(std::integer_sequence<int, I...>) {
    EngineFunctions& f = engine_functions();
    f.reset();
    (f.set(EngineFunction(I), print_call<I>), ...);
    f.set(EngineFunction::GetChan, get_chan);
    f.set(EngineFunction::SetChan, set_chan);
}

// The compiler's and the machine's own messages ("ERROR: ...") go to stderr as they are.
int script_failure(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    return 1;
}

void print_array(const std::vector<double>& v) {
    std::printf("[");
    for (size_t k = 0; k < v.size(); ++k) std::printf("%s%.17g", k ? "," : "", v[k]);
    std::printf("]\n");
}

// given is taken by value, so each repeat starts from the arguments as parsed, not from what an
// earlier call wrote through Ref or Array pointers. The CallArg pointers point into this copy,
// which outlives the call.
int run_once(const uint8_t* block, std::vector<GivenArg> given) {
    std::vector<ia32::CallArg> args;
    for (GivenArg& g : given) {
        switch (g.kind) {
        case ia32::CallArg::Kind::Value: args.push_back(ia32::CallArg::val(g.values[0])); break;
        case ia32::CallArg::Kind::Ref: args.push_back(ia32::CallArg::ref(g.values.data())); break;
        default: args.push_back(ia32::CallArg::array(g.values.data(), uint32_t(g.values.size()))); break;
        }
    }
    const ia32::CallResult r = script_call(block, args);
    if (!r.ok) return script_failure(r.error.c_str());
    std::printf("%.17g\n", r.value);
    // Ref and array values are printed after the call, showing what the script wrote into them.
    for (const GivenArg& g : given) {
        if (g.kind == ia32::CallArg::Kind::Ref) std::printf("%.17g\n", g.values[0]);
        else if (g.kind == ia32::CallArg::Kind::Array) print_array(g.values);
    }
    return 0;
}

// The host code the block's calls run as, or why there is none.
void print_native_listing(const uint8_t* block) {
    // An empty listing means the machine has no native translation at the code's address.
    const std::vector<std::string> lines = ia32::machine().native_listing(script_code_address(block));
    if (lines.empty()) std::printf("; not translated: the interpreter runs this code\n");
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
}

}  // namespace

// "@path" reads that file up to kScriptMaxTextLength, "-" reads standard input, and anything else
// is taken as the script text itself.
bool script_text_of(const std::string& given, std::string& text, std::string& error) {
    if (given.starts_with('@')) {
        std::vector<uint8_t> bytes;
        if (!read_file::read_all(given.substr(1), "script file", kScriptMaxTextLength, bytes, error)) return false;
        text.assign(bytes.begin(), bytes.end());
        return true;
    }
    if (given != "-") {
        text = given;
        return true;
    }
    text.clear();
    char buf[65536];
    while (size_t n = std::fread(buf, 1, sizeof buf, stdin)) {
        text.append(buf, n);
        // The limit is checked after each chunk, so the text may grow by up to one buffer past the
        // limit before the error.
        if (text.size() > kScriptMaxTextLength)
            return error = "the script on standard input is longer than " + std::to_string(kScriptMaxTextLength) +
                           " bytes",
                   false;
    }
    if (std::ferror(stdin)) return error = "cannot read the script from standard input", false;
    return true;
}

int script_run_verb(const cli::Options& o) {
    std::string text, error;
    if (!script_text_of(o.plain[0], text, error)) return cli::fail(error + "; " + o.usage);
    const std::vector<std::string> args(o.plain.begin() + 1, o.plain.end());
    // Without --machine, or with "native", the native engine is used.
    const bool interpret = o.text(cli::Opt::Machine) == "interp";
    ia32::machine().engine = interpret ? ia32::Engine::Interpreter : ia32::Engine::Native;
    script_compiler().reset();
    if (o.has(cli::Opt::Engine)) {
        // The channels are zeroed on each run, so the channel functions always start from zero.
        std::fill(std::begin(channels), std::end(channels), 0.0f);
        install_printers(std::make_integer_sequence<int, kEngineBindingCount>());
        script_set_bindings(engine_bindings, kEngineBindingCount);
    }
    if (!script_compile(text)) return script_failure(script_error());
    uint32_t size = 0;
    // The block is taken from the compiler and freed below on every path that follows, including
    // an argument mismatch.
    uint8_t* block = script_take_code(size);
    std::vector<GivenArg> given;
    int status = 0;
    if (!match_args(args, given, error)) {
        status = cli::fail(error);
    } else {
        if (o.has(cli::Opt::Bytes)) {
            for (uint32_t k = 0; k < size; ++k) std::printf("%s%02X", k ? " " : "", block[k]);
            std::printf("\n");
        }
        if (o.has(cli::Opt::Listing)) print_native_listing(block);
        const long repeat = o.whole(cli::Opt::Repeat, 1);
        // Stops repeating at the first call that fails.
        for (long k = 0; k < repeat && status == 0; ++k) status = run_once(block, given);
    }
    script_code_free(block);
    return status;
}
