#include <CLI/CLI.hpp>

#include "cli/Commands.h"

namespace vertek::cli {

void addDbCommand(CLI::App& app, Context& ctx) {
    (void)app;
    (void)ctx;
}

}  // namespace vertek::cli
