#include "cli/run_program.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace cli {

namespace {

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
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    }
    std::vector<char*> args = c_arguments(argv);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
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
            const ssize_t n = read(pipe_ends[0], buffer, sizeof buffer);
            if (n > 0) run.output.append(buffer, size_t(n));
            else if (n == 0 || errno != EINTR) break;
        }
        close(pipe_ends[0]);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool program_exists(const std::string& name) {
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    if (!path) return false;
    for (std::string rest = path;;) {
        const size_t colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) return false;
        rest = rest.substr(colon + 1);
    }
}

}  // namespace cli
