#include <CLI/CLI.hpp>

#include "cli/Commands.h"

namespace vertek::cli {

void addArchiveCommand(CLI::App& app, Context& ctx) {
    (void)app;
    (void)ctx;
}

}  // namespace vertek::cli
