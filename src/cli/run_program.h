// Running another program without a shell: the arguments go to it as they are, so no
// text from a project or the command line is ever parsed as a command.
#pragma once
#include <string>
#include <vector>

namespace cli {

struct ProgramRun {
    bool started = false;  // false: the program could not be run (error says why)
    int status = -1;       // its exit status; -1 when it ended by a signal
    std::string output;    // its stdout and stderr, when captured
    std::string error;
};

// Runs argv[0] (searched on PATH) with argv and waits for it; captures its output when
// `capture`, else lets it write to this program's stdout and stderr.
ProgramRun run_program(const std::vector<std::string>& argv, bool capture);

// A program that reads what this one writes to its standard input; its own output goes
// to the file `log` (nothing kept when empty).
class ProgramInput {
public:
    ProgramInput() = default;
    ProgramInput(const ProgramInput&) = delete;
    ProgramInput& operator=(const ProgramInput&) = delete;
    // Waits for a program still running.
    ~ProgramInput();

    bool start(const std::vector<std::string>& argv, const std::string& log, std::string& error);
    // False once the program has stopped reading.
    bool write(const void* data, size_t size);
    // Closes its input and waits: its exit status, -1 when it ended by a signal.
    int finish();

private:
    int pid_ = -1;
    int fd_ = -1;
};

// Whether a program of this name is on PATH (or, with a slash, at that path).
bool program_exists(const std::string& name);

}  // namespace cli
