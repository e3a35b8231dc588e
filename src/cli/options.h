// corvane-cli's command lines, as data. Every option any command takes is one row of one
// table (its flag, what its value looks like, the range it must lie in, and what to say
// when it does not); a command is a list of forms, each naming the rows it accepts and the
// plain arguments around them. One parser reads every command line by its form, and
// --help prints the forms, so the help, the parsing and the messages cannot drift apart.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

using Args = std::vector<std::string>;

// The rows of the option table. A flag that means different things to different
// commands (--size of a texture is a power of two) has a row per meaning.
enum class Opt : uint8_t {
    Time, Size, TextureSize, Camera, Frames, Seconds, Fps,  // what and when to draw
    Out, Obj, Dir, Lossy,                                   // where results go
    SizeReport, Small, Pack,                                // exports and their players
    Song, Score, Import, Blocks,                            // the music
    Engine, Bytes, Listing, Repeat, Machine,                // scripts
    Count
};

// One option as a form takes it.
struct Use {
    Opt opt;
    bool required = false;
    const char* placeholder = nullptr;  // the value as usage shows it, when not the row's
    bool or_next = false;               // at most one of it and the next; usage shows "[A | B]"
};

class Options;

// One way of calling a command: "render FILE OP [--time T] ... -o OUT.png".
struct Form {
    // The command's name and, when the command has verbs, the verbs that choose this form
    // ("script check|ir").
    const char* words;
    const char* before = "";  // plain arguments as usage names them before the options
    std::vector<Use> options = {};
    const char* after = "";   // ... and after them
    size_t plain = 0;         // how many plain arguments it needs
    bool more = false;        // whether more may follow them; they are taken as given,
                              // a leading '-' and all ("script run T -1", "flt16 encode -2")
    Opt chosen_by = Opt::Count;  // a form chosen by one of its options (song --import)
    int (*run)(const Options&) = nullptr;
};

// The command line as its form read it.
class Options {
public:
    std::string verb;                // the verb that chose the form, "" for none
    std::vector<std::string> plain;  // the plain arguments in order
    std::string usage;               // "usage: corvane-cli <the form>", for messages

    bool has(Opt opt) const { return value(opt).given; }
    // The value as given, "" when the option was not.
    const std::string& text(Opt opt) const { return value(opt).text; }
    double number(Opt opt, double otherwise) const { return has(opt) ? value(opt).number : otherwise; }
    long whole(Opt opt, long otherwise) const { return has(opt) ? value(opt).whole : otherwise; }
    // A size's sides, when it was given.
    bool size(Opt opt, int32_t& width, int32_t& height) const;
    // A camera's X,Y,Z,YAW,PITCH, when it was given.
    bool camera(Opt opt, float (&out)[5]) const;

private:
    struct Value {
        bool given = false;
        std::string text;
        double number = 0;
        long whole = 0;
        int32_t width = 0, height = 0;
        float camera[5] = {};
    };
    std::array<Value, size_t(Opt::Count)> values_;
    const Value& value(Opt opt) const { return values_[size_t(opt)]; }
    friend bool parse_options(const Form&, const Args&, Options&, std::string&);
};

// The form as usage shows it, without "corvane-cli ".
std::string usage_of(const Form& form);

// Reads `args` (those after the form's words) by the form. False with the message, which
// names the option or argument at fault (the usage is not appended).
bool parse_options(const Form& form, const Args& args, Options& out, std::string& error);

// Chooses the form of a command for `args` (those after the command's name), reads the
// command line by it and runs it; a mistake in the command line is reported with the
// form's usage and gives 1.
int run_forms(const std::vector<Form>& forms, const Args& args);

}  // namespace cli
