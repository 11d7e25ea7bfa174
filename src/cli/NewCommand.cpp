// vertek new FILE: a new TLD/TLK container holding an empty database of the current version.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>

#include "archive/ArchiverPrompt.h"
#include "cli/Commands.h"
#include "container/Container.h"
#include "platform/Error.h"
#include "platform/FileLayer.h"

namespace vertek::cli {

void addNewCommand(CLI::App& app, Context& ctx) {
    auto* cmd = app.add_subcommand("new", "Create a TLD/TLK file holding an empty database");
    // The option binds to this string at setup, while the callback reads it after parsing; sharing
    // it keeps it alive past this function.
    auto file = std::make_shared<std::string>();
    cmd->add_option("FILE", *file, "Container file to create (must not exist)")->required();
    cmd->callback([file, &ctx] {
        const std::filesystem::path target = platform::PathFromUtf8(*file);
        // An existing target is refused up front; otherwise saving the new container would replace
        // it and keep the old file as the .bkp.
        if (platform::Exists(target, false)) throw Error("file already exists: " + *file);
        archive::UnattendedPrompt prompt;
        container::Tdmtlk module(prompt);
        // The new container only waits beside the target; KeepCreated puts it in place, so it must
        // follow.
        module.CreateDatabase(target);
        module.KeepCreated();
        ctx.out << "created " << *file << '\n';
    });
}

}  // namespace vertek::cli
