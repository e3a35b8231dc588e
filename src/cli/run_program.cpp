/*
 * Starts other programs with posix_spawnp, which searches PATH, never through a shell. run_program
 * waits for the program to end, optionally reading its stdout and stderr through one pipe until
 * the pipe closes, and then reaps it. ProgramInput keeps a program running with a pipe on its
 * stdin: write feeds that pipe, and finish closes it and then waits. program_exists searches PATH
 * for the same name ahead of time.
 */
#include "cli/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace cli {

namespace {

// The pointers point into argv's strings, so argv must outlive the result. The closing null ends
// the list as exec expects.
std::vector<char*> c_arguments(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

ProgramRun run_program(const std::vector<std::string>& argv, bool capture) {
    ProgramRun run;
    if (argv.empty()) return run.error = "no program", run;
    int pipe_ends[2] = {-1, -1};
    if (capture && pipe(pipe_ends) != 0) return run.error = std::strerror(errno), run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (capture) {
        // In the child, the read end is closed and the write end becomes both stdout and stderr;
        // closing the original descriptor leaves only 1 and 2 on the pipe.
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    }
    std::vector<char*> args = c_arguments(argv);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end at once; otherwise read would never see end of file while a
    // writer remained.
    if (capture) close(pipe_ends[1]);
    if (spawned != 0) {
        if (capture) close(pipe_ends[0]);
        run.error = "cannot run '" + argv[0] + "': " + std::strerror(spawned);
        return run;
    }
    run.started = true;
    if (capture) {
        char buffer[4096];
        for (;;) {
            // Reads until end of file, retrying reads that a signal interrupts; any other error
            // stops reading with the output gathered so far.
            const ssize_t n = read(pipe_ends[0], buffer, sizeof buffer);
            if (n > 0) run.output.append(buffer, size_t(n));
            else if (n == 0 || errno != EINTR) break;
        }
        close(pipe_ends[0]);
    }
    int status = 0;
    // Retries waitpid when a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool ProgramInput::start(const std::vector<std::string>& argv, const std::string& log, std::string& error) {
    int pipe_ends[2];
    if (argv.empty() || pipe(pipe_ends) != 0) return error = "cannot make a pipe", false;
    // A program that stops reading must not end this one: writes then fail instead.
    signal(SIGPIPE, SIG_IGN);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the read end becomes stdin, the log (or /dev/null) is opened as stdout
    // (created or emptied, mode 0600), and stderr repeats stdout.
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], 0);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    const char* out = log.empty() ? "/dev/null" : log.c_str();
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args = c_arguments(argv);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent keeps only the write end.
    close(pipe_ends[0]);
    if (spawned != 0) {
        close(pipe_ends[1]);
        error = "cannot run '" + argv[0] + "': " + std::strerror(spawned);
        return false;
    }
    pid_ = pid;
    fd_ = pipe_ends[1];
    return true;
}

bool ProgramInput::write(const void* data, size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0 && fd_ >= 0) {
        const ssize_t n = ::write(fd_, at, size);
        // Loops over partial writes. Once the reader has closed its end, the write fails instead
        // of raising SIGPIPE, and false is returned.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= size_t(n);
    }
    return fd_ >= 0;
}

int ProgramInput::finish() {
    // Closing stdin first lets the child see end of input before it is waited for; a second call
    // returns -1.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (pid_ < 0) return -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ProgramInput::~ProgramInput() { finish(); }

bool program_exists(const std::string& name) {
    // A name with a slash is checked where it stands, not searched.
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    if (!path) return false;
    for (std::string rest = path;;) {
        const size_t colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        // Empty PATH entries are skipped.
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) return false;
        rest = rest.substr(colon + 1);
    }
}

}  // namespace cli
