// Runs the built corvane-cli with an argument string (as the shell reads it): the exit
// status, -1 when it did not exit normally, and what it wrote to stdout and stderr.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>

inline int run_cli(const std::string& args, std::string& out) {
    out.clear();
    const std::string cmd = std::string(CORVANE_BINARY_DIR) + "/corvane-cli " + args + " 2>&1";
    std::FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return -1;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, pipe)) out += buf;
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
