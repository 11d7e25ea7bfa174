/*
 * Builds an argv that starts with the program name and borrows pointers into the caller's strings,
 * so `args` must outlive the call. The exit code comes back from cli::run, and the two string
 * streams it wrote are copied out afterwards.
 */
#pragma once
// Runs the `vertek` command line in-process and captures its output.

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Commands.h"

namespace vertek::test {

struct CliResult {
    int exitCode = 0;
    std::string out;
    std::string err;
};

inline CliResult runCli(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"vertek"};
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    CliResult r;
    r.exitCode = vertek::cli::run(static_cast<int>(argv.size()), argv.data(), out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

inline CliResult runCli(std::initializer_list<std::string> args) {
    return runCli(std::vector<std::string>(args));
}

}  // namespace vertek::test
