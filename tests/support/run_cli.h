// Runs a shell command, or the built corvane-cli with an argument string (as the shell
// reads it): the exit status, -1 when it did not exit normally, and what it wrote to
// stdout and stderr.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>

inline int run_command(const std::string& command, std::string& out) {
    out.clear();
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int run_cli(const std::string& args, std::string& out) {
    return run_command(std::string(CORVANE_BINARY_DIR) + "/corvane-cli " + args, out);
}
