#include <CLI/CLI.hpp>
#include <ostream>

#include "cli/Commands.h"
#include "cli/OutputWatch.h"
#include "container/Container.h"
#include "platform/FileLayer.h"

#ifndef VERTEK_VERSION
#define VERTEK_VERSION "0.1.0"
#endif

namespace vertek::cli {

static int runCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    Context ctx{out, err};
    CLI::App app{"Vertek: imports feed-formulation databases into TLD/TLK containers", "vertek"};
    // Options are only "-x" and "--name": an argument starting with '/' is a path, also on
    // Windows (where the parser would otherwise take it for an option).
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string("vertek ") + VERTEK_VERSION);
    app.require_subcommand(1);
    addInspectCommand(app, ctx);
    addInfoCommand(app, ctx);
    addDbCommand(app, ctx);
    addArchiveCommand(app, ctx);
    addImportCommand(app, ctx);
    addUpdateCommand(app, ctx);
    addNewCommand(app, ctx);
    app.footer([] {
        return std::string("Environment:\n  ") + container::kWorkRootVariable +
               "  folder for the working directories of opened containers\n"
               "                   (now: " +
               platform::PathToUtf8(container::WorkRoot()) + ")";
    });
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        app.exit(e, out, err);
        return kExitUsage;
    } catch (const std::exception& e) {  // vertek::Error and any other failure
        err << "vertek: " << e.what() << '\n';
        return kExitFailure;
    }
    return ctx.exitCode;
}

int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    OutputWatch watch(out);
    const int code = runCommand(argc, argv, out, err);
    // Output that did not reach its file (a full disk) is no success.
    if (const auto reason = watch.failure()) {
        err << "vertek: No se puede escribir la salida"
            << (reason->empty() ? std::string(".") : ": " + *reason) << '\n';
        return code == kExitOk ? kExitFailure : code;
    }
    return code;
}

}  // namespace vertek::cli
