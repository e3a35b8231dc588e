/*
 * Holds every option as one row of kOptionRows, indexed by its Opt, and reads a command line
 * against a Form that lists which rows it accepts. run_forms first picks the form. When the first
 * form's words carry verbs it picks by args[0]. Otherwise it picks the form whose chosen_by flag
 * appears anywhere in args, and failing that the form with no chosen_by. parse_options then walks
 * the arguments, matches each '-'-led one against the form's flags, checks its value with
 * take_value and stores it in Options::values_ at the row's index. usage_of builds the usage line
 * from the same form and rows.
 */
#include "cli/options.h"

#include <cstdio>

#include "cli/command.h"
#include "music/music.h"
#include "operators/texture/texture_image.h"
#include "platform/shell/arguments.h"

namespace cli {

namespace {

// The kind picks the branch of take_value that checks the text and decides which fields of the
// stored value it fills.
enum class Kind : uint8_t {
    Switch,     // no value
    Text,       // any text but ""
    Number,     // a decimal number within [low, high], an end left out when open
    Whole,      // a whole number from low to high
    Size,       // WxH, each side from 1 to high
    ImageSize,  // WxH, each side a power of two a texture may have
    Camera,     // X,Y,Z,YAW,PITCH
    Word,       // one of the placeholder's words ("interp|native")
};

// take_value reads low and high as inclusive or exclusive bounds for Number and Whole; for Size
// and ImageSize only high is passed on, as the largest side. need builds the bad-value message,
// and what is read only when a required option is missing.
struct OptionRow {
    Opt opt;
    const char* flag;
    const char* placeholder;  // null for a switch
    Kind kind;
    double low = 0, high = 0;
    bool low_open = false, high_open = false;
    const char* need = nullptr;  // "<flag> needs <need>"; for a word, its words joined by "or"
    const char* what = nullptr;  // "no <what>" when a form needs it and it is missing
};

// Row i must hold Opt i, because row() indexes this table by the enum value. Two rows may share a
// flag (--size), since parse_options only matches flags among the chosen form's own uses.
constexpr OptionRow kOptionRows[] = {
    {Opt::Time, "--time", "T", Kind::Number, 0, 1e7, false, true, "seconds (a number from 0)"},
    {Opt::Size, "--size", "WxH", Kind::Size, 1, 8192, false, false, "WxH (1 to 8192 each)"},
    {Opt::TextureSize, "--size", "WxH", Kind::ImageSize, 64, 1024, false, false,
     "WxH, sides powers of two from 64 to 1024"},
    {Opt::Camera, "--camera", "X,Y,Z,YAW,PITCH", Kind::Camera, 0, 0, false, false, "X,Y,Z,YAW,PITCH"},
    {Opt::Frames, "--frames", "N", Kind::Whole, 1, 100000, false, false, "a count from 1 to 100000"},
    {Opt::Seconds, "--seconds", "S", Kind::Number, 0, 3600, true, false,
     "a length in seconds (more than 0, at most 3600)", "length in seconds"},
    {Opt::Fps, "--fps", "N", Kind::Whole, 1, 120, false, false, "a rate from 1 to 120"},
    {Opt::Out, "-o", "OUT", Kind::Text, 0, 0, false, false, "a value", "output file"},
    {Opt::Obj, "--obj", "OUT.obj", Kind::Text, 0, 0, false, false, "a value", "OBJ file"},
    {Opt::Dir, "--dir", "DIR", Kind::Text, 0, 0, false, false, "a value", "folder"},
    {Opt::Lossy, "--lossy", nullptr, Kind::Switch},
    {Opt::SizeReport, "--size-report", nullptr, Kind::Switch},
    {Opt::Small, "--small", nullptr, Kind::Switch},
    {Opt::Pack, "--pack", "lzma|cm", Kind::Word, 0, 0, false, false, "lzma or cm"},
    {Opt::Song, "--song", "FILE", Kind::Text, 0, 0, false, false, "a value", "song file"},
    {Opt::Score, "--score", "FILE", Kind::Text, 0, 0, false, false, "a value", "score"},
    {Opt::Import, "--import", "FILE.mid", Kind::Text, 0, 0, false, false, "a value", "MIDI file"},
    {Opt::Blocks, "--blocks", "N", Kind::Whole, 1, kSongBlocks, false, false, "a whole number from 1 to 125952"},
    {Opt::Engine, "--engine", nullptr, Kind::Switch},
    {Opt::Bytes, "--bytes", nullptr, Kind::Switch},
    {Opt::Listing, "--listing", "native", Kind::Word, 0, 0, false, false, "native"},
    {Opt::Repeat, "--repeat", "N", Kind::Whole, 1, 1000000, false, false, "a count from 1 to 1000000"},
    {Opt::Machine, "--machine", "interp|native", Kind::Word, 0, 0, false, false, "interp or native"},
};

// The count must equal Opt::Count and each row must sit at its own Opt's index, so that row(opt)
// can index directly without a search.
constexpr bool rows_in_order() {
    if (std::size(kOptionRows) != size_t(Opt::Count)) return false;
    for (size_t i = 0; i < std::size(kOptionRows); ++i)
        if (size_t(kOptionRows[i].opt) != i) return false;
    return true;
}
static_assert(rows_in_order(), "kOptionRows holds one row per Opt, in the enum's order");
// The --blocks row spells the number out in its text, so a change to kSongBlocks stops compiling
// until that text is changed too.
static_assert(kSongBlocks == 125952, "the --blocks row names the song's length");

// opt must be below Opt::Count; Count serves as "none" for chosen_by and must not reach here.
const OptionRow& row(Opt opt) { return kOptionRows[size_t(opt)]; }

// A form's own placeholder wins over the row's; a switch has neither, so the result may be null.
const char* placeholder_of(const Use& use) { return use.placeholder ? use.placeholder : row(use.opt).placeholder; }

// For example, the --time row gives "--time T", and a switch gives only its flag.
std::string option_text(const Use& use) {
    const char* value = placeholder_of(use);
    return std::string(row(use.opt).flag) + (value ? std::string(" ") + value : "");
}

// Takes exactly five comma-separated numbers, so "0,0,-5,0,0" passes while four or six fields
// fail. On failure, camera may already hold the fields read before the bad one.
bool camera_of(const std::string& text, float (&camera)[5]) {
    size_t start = 0;
    for (int i = 0; i < 5; ++i) {
        const size_t end = text.find(',', start);
        // The first four fields must end at a comma and the fifth must not; a missing comma or an
        // extra one fails here.
        if ((i < 4) != (end != std::string::npos)) return false;
        double v;
        // When end is npos, end - start is huge and substr clips it to the rest of the text,
        // giving the fifth field.
        if (!parse_double(text.substr(start, end - start), v)) return false;
        camera[i] = float(v);
        start = end + 1;
    }
    return true;
}

// Both the list and the text are wrapped in bars so that only whole words match. With
// "interp|native", "interp" finds "|interp|" but "int" does not. Text holding a bar is refused, so
// "interp|native" cannot match itself.
bool is_word_of(const std::string& text, const char* words) {
    const std::string all = std::string("|") + words + "|";
    return !text.empty() && text.find('|') == std::string::npos && all.find("|" + text + "|") != std::string::npos;
}

// An open end excludes its bound: --seconds has low_open, so 0 fails and 0.5 passes, and --time
// has high_open, so it must stay below 1e7.
bool in_range(const OptionRow& r, double v) {
    const bool above = r.low_open ? v > r.low : v >= r.low;
    const bool below = r.high_open ? v < r.high : v <= r.high;
    return above && below;
}

}  // namespace

// Leaves width and height untouched when the option was not given, so callers preset the defaults;
// render_options relies on this.
bool Options::size(Opt opt, int32_t& width, int32_t& height) const {
    if (!has(opt)) return false;
    width = value(opt).width;
    height = value(opt).height;
    return true;
}

bool Options::camera(Opt opt, float (&out)[5]) const {
    if (!has(opt)) return false;
    for (int i = 0; i < 5; ++i) out[i] = value(opt).camera[i];
    return true;
}

// Required uses are shown bare and optional ones in brackets, and a run of uses linked by or_next
// forms one bracket. For example, A(or_next), B, C(required) gives "words before [A | B] C after".
// An empty before or after adds nothing.
std::string usage_of(const Form& form) {
    std::string text = form.words;
    const auto add = [&text](const std::string& part) {
        if (!part.empty()) text += " " + part;
    };
    add(form.before);
    for (size_t i = 0; i < form.options.size(); ++i) {
        const Use& use = form.options[i];
        if (use.required) {
            add(option_text(use));
            continue;
        }
        std::string group = option_text(use);
        while (form.options[i].or_next && i + 1 < form.options.size()) group += " | " + option_text(form.options[++i]);
        add("[" + group + "]");
    }
    add(form.after);
    return text;
}

namespace {

// Checks and keeps an option's value; false when it is not what the row wants.
template <typename Value>
bool take_value(const OptionRow& r, const std::string& text, Value& v) {
    // The text is kept for every kind, so Options::text returns what was typed even for numbers
    // and sizes; a switch keeps "".
    v.text = text;
    switch (r.kind) {
    case Kind::Switch: return true;
    case Kind::Text: return !text.empty();
    case Kind::Number: return parse_double(text, v.number) && in_range(r, v.number);
    // The bounds are converted to long and compared inclusively; --fps takes 1 through 120.
    case Kind::Whole: return parse_long(text, v.whole) && v.whole >= long(r.low) && v.whole <= long(r.high);
    case Kind::Size: return parse_size(text, int32_t(r.high), v.width, v.height);
    case Kind::ImageSize:
        return parse_size(text, int32_t(r.high), v.width, v.height) && is_valid_image_side(v.width) &&
               is_valid_image_side(v.height);
    case Kind::Camera: return camera_of(text, v.camera);
    case Kind::Word: return is_word_of(text, r.placeholder);
    }
    // Reached only when kind holds a value outside the enum.
    return false;
}

// For example, "--fps needs a rate from 1 to 120".
std::string needs(const OptionRow& r) { return std::string(r.flag) + " needs " + r.need; }

// The plain arguments a form names, for "expected ...".
std::string plain_names(const Form& form) {
    // A space goes between the two parts only when both are present.
    const std::string before = form.before, after = form.after;
    return before.empty() || after.empty() ? before + after : before + " " + after;
}

// Whether another option of its "[A | B]" group was given too.
const Use* given_partner(const Form& form, size_t index, const Options& out) {
    // Walks backward while the previous use links to this one, then forward while this one links
    // to the next. So in a chain A|B|C, giving C after A is refused.
    for (size_t i = index; i > 0 && form.options[i - 1].or_next; --i)
        if (out.has(form.options[i - 1].opt)) return &form.options[i - 1];
    for (size_t i = index; form.options[i].or_next && i + 1 < form.options.size(); ++i)
        if (out.has(form.options[i + 1].opt)) return &form.options[i + 1];
    return nullptr;
}

}  // namespace

bool parse_options(const Form& form, const Args& args, Options& out, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Once a form with `more` has its needed plain count, every later argument is plain, so
        // "script run T -1" keeps -1 as an argument. A form without options takes everything as
        // plain, and so does a lone "-" (shorter than 2), which lets "-" name standard input.
        const bool rest = form.more && out.plain.size() >= form.plain;
        if (form.options.empty() || rest || a.size() < 2 || a[0] != '-') {
            out.plain.push_back(a);
            continue;
        }
        size_t index = 0;
        while (index < form.options.size() && a != row(form.options[index].opt).flag) ++index;
        if (index == form.options.size()) return error = "unknown option '" + a + "'", false;
        const OptionRow& r = row(form.options[index].opt);
        // values_ is indexed by the row's Opt; parse_options reaches it as a friend of Options.
        auto& value = out.values_[size_t(r.opt)];
        if (value.given) return error = a + " is given twice", false;
        if (const Use* other = given_partner(form, index, out))
            return error = a + " and " + row(other->opt).flag + " cannot be given together; give one", false;
        // A valued option takes the next argument whatever it looks like: "--time -1" reads -1 as
        // the value, which then fails the range because low is 0 and closed.
        if (r.kind != Kind::Switch && ++i == args.size()) return error = needs(r), false;
        // A switch is handed an empty text, and take_value accepts it.
        if (!take_value(r, r.kind == Kind::Switch ? std::string() : args[i], value)) return error = needs(r), false;
        // given is set only after the value checks out, which is what makes a repeated flag report
        // "given twice" on its second use.
        value.given = true;
    }
    // These checks run only after every argument is read, so a bad option is reported before a
    // missing plain argument.
    if (out.plain.size() < form.plain) return error = "expected " + plain_names(form), false;
    if (out.plain.size() > form.plain && !form.more)
        return error = "unexpected argument '" + out.plain[form.plain] + "'", false;
    // Required options are checked last and in the form's order, so the first missing one is
    // named; its row must have a `what`.
    for (const Use& use : form.options)
        if (use.required && !out.has(use.opt))
            return error = std::string("no ") + row(use.opt).what + " (" + option_text(use) + ")", false;
    return true;
}

namespace {

// The verbs of a form's words: "script check|ir" -> {"check", "ir"}; none for "render".
std::vector<std::string> verbs_of(const Form& form) {
    // For "script check|ir" the text after the space is split at the bars, giving "check" and
    // "ir"; words with no space give no verbs.
    const std::string words = form.words;
    const size_t space = words.find(' ');
    std::vector<std::string> verbs;
    if (space == std::string::npos) return verbs;
    size_t start = space + 1;
    for (size_t bar; (bar = words.find('|', start)) != std::string::npos; start = bar + 1)
        verbs.push_back(words.substr(start, bar - start));
    verbs.push_back(words.substr(start));
    return verbs;
}

bool names_verb(const Form& form, const std::string& word) {
    for (const std::string& verb : verbs_of(form))
        if (verb == word) return true;
    return false;
}

bool holds(const Args& args, const char* flag) {
    for (const std::string& a : args)
        if (a == flag) return true;
    return false;
}

// The form `args` call: by the verb in front when the command has verbs, else the form an
// option in them chooses, else the plain one. Null when none fits.
const Form* choose(const std::vector<Form>& forms, const Args& args) {
    // Whether the command has verbs is decided by the first form alone, so forms must not be
    // empty. A chosen_by flag counts wherever it appears in args, even as another option's value.
    const bool by_verb = !verbs_of(forms.front()).empty();
    for (const Form& form : forms) {
        if (by_verb && !args.empty() && names_verb(form, args[0])) return &form;
        if (!by_verb && form.chosen_by != Opt::Count && holds(args, row(form.chosen_by).flag)) return &form;
    }
    // A command with verbs has no fallback form; without verbs, the first form with no chosen_by
    // is the default.
    if (by_verb) return nullptr;
    for (const Form& form : forms)
        if (form.chosen_by == Opt::Count) return &form;
    return nullptr;
}

}  // namespace

int run_forms(const std::vector<Form>& forms, const Args& args) {
    const Form* form = choose(forms, args);
    if (!form) {
        std::string all;
        // Every form's usage, joined with " | ", so the message shows all the ways to call the
        // command.
        for (const Form& f : forms) all += (all.empty() ? "" : " | ") + usage_of(f);
        const std::string what = args.empty() ? "expected a verb" : "unknown verb '" + args[0] + "'";
        return fail(what + "; usage: corvane-cli " + all);
    }
    Options options;
    options.usage = "usage: corvane-cli " + usage_of(*form);
    const bool by_verb = !verbs_of(*form).empty();
    // The verb is dropped before parsing, so the form's plain count does not include it.
    if (by_verb) options.verb = args[0];
    std::string error;
    if (!parse_options(*form, by_verb ? Args(args.begin() + 1, args.end()) : args, options, error))
        return fail(error + "; " + options.usage);
    return form->run(options);
}

}  // namespace cli
