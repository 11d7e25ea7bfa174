/*
 * Registers nothing: addInspectCommand leaves the app and context untouched.
 */
#include <CLI/CLI.hpp>

#include "cli/Commands.h"

namespace vertek::cli {

void addInspectCommand(CLI::App& app, Context& ctx) {
    (void)app;
    (void)ctx;
}

}  // namespace vertek::cli
