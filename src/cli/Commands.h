#pragma once
// The `vertek` command line: each subsystem registers its subcommands here. Commands write to
// the streams in Context (so tests can run them in-process) and signal failure by throwing
// vertek::Error (exit 1) or by setting Context::exitCode.

#include <iosfwd>

namespace CLI {
class App;
}

namespace vertek::cli {

struct Context {
    std::ostream& out;
    std::ostream& err;
    int exitCode = 0;
};

// Exit codes shared by every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the operation failed; the message went to stderr
inline constexpr int kExitUsage = 2;    // bad command line

void addInspectCommand(CLI::App& app, Context& ctx);  // vertek inspect SOURCE
void addInfoCommand(CLI::App& app, Context& ctx);     // vertek info SOURCE
void addDbCommand(CLI::App& app, Context& ctx);       // vertek db create|upgrade|dump
void addArchiveCommand(CLI::App& app, Context& ctx);  // vertek archive list|extract|pack
void addImportCommand(CLI::App& app, Context& ctx);   // vertek import rak|quarmel
void addUpdateCommand(CLI::App& app, Context& ctx);   // vertek update FILE
void addNewCommand(CLI::App& app, Context& ctx);      // vertek new FILE

// Parses argv and runs the chosen subcommand; returns the process exit code.
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace vertek::cli
