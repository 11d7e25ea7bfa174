// vertek import rak FILE... [-o TARGET] [--kind tld|tlk] [--quiet]
// vertek import quarmel DIR [-o TARGET] [--kind tld|tlk] [--quiet]
// vertek update FILE [-o TARGET] [--quiet]
//
// The commands fill the boxes of the import window and press "&Importar": the same driver as
// the desktop program runs, with this file's front end answering in its place. Messages go to
// stderr (errors) and stdout (the success line); the archive's continue question is answered
// "&No", so a damaged container is never saved half-read. A Quarmel directory without FEED.DAT
// imports its nutrients only, and a line on stderr says so.
//
// Exit status: 0 imported or upgraded, 8 the file was already current (nothing written),
// 1 the operation failed, 2 bad command line, 128 + the signal's number when an interrupt
// (Ctrl-C: 130, a request to end: 143) stopped it.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "app/ImportDriver.h"
#include "app/TargetNames.h"
#include "cli/Commands.h"
#include "cli/ProgressBar.h"
#include "db/ImportWriter.h"
#include "platform/FileLayer.h"
#include "platform/Interrupt.h"
#include "readers/Quarmel.h"

namespace vertek::cli {
namespace {

namespace fs = std::filesystem;

struct ImportArgs {
    std::vector<std::string> sources;
    std::string target;
    std::string kind = "tlk";
    bool quiet = false;
};

fs::path asPath(const std::string& utf8) { return platform::PathFromUtf8(utf8); }

// Shows what the driver shows in the window: errors on stderr, the success line on stdout,
// the phase and progress as a bar. The archive's continue question is answered as a person who
// wants nothing half-done would: "&No".
class CliView : public app::ImportView {
public:
    CliView(Context& ctx, bool quiet) : ctx_(ctx), quiet_(quiet), bar_(ctx) {}

    void setCaption(const std::string& caption) override { caption_ = caption; }
    void showTargetFileName(const fs::path&) override {}
    void showProgress(bool visible) override {
        if (!visible) bar_.finish();
    }
    void fileProgress(int percent) override { bar_.show(caption_, percent); }
    void showMessage(app::TMessageBox kind, const std::string& text) override {
        if (kind == app::TMessageBox::Information) {
            bar_.finish();
            if (!quiet_) ctx_.out << text << '\n';
            return;
        }
        printError(text);
    }
    app::TContinueChoice askContinue(const app::TContinueQuestion& question) override {
        printError(question.message);
        return app::TContinueChoice::No;
    }

private:
    void printError(const std::string& text) {
        // The same error is often shown twice in a row (the archive's own box, then the
        // container's); once is enough here.
        if (text == last_) return;
        last_ = text;
        bar_.finish();
        ctx_.err << "vertek: " << text << '\n';
    }

    Context& ctx_;
    bool quiet_;
    ProgressBar bar_;
    std::string caption_;
    std::string last_;
};

app::TipoDestino kindOf(const std::string& kind) {
    return kind == "tld" ? app::TipoDestino::TLD : app::TipoDestino::TLK;
}

// A target that names an existing directory receives the source's name.
fs::path targetFor(const std::string& target, const fs::path& source, std::string_view ext) {
    if (target.empty()) return {};
    if (platform::IsDirectory(asPath(target)))
        return app::TargetInDirectory(asPath(target), source, ext);
    return asPath(target);
}

void press(const app::TImportRequest& request, bool quiet, Context& ctx) {
    // Ctrl-C and a request to end stop the operation at its next safe point, cleaned up.
    platform::InstallInterruptHandlers();
    db::TdmRak dmRak;
    CliView view(ctx, quiet);
    app::TImportDriver driver(view, dmRak);
    switch (driver.Run(request).outcome) {
        case app::TOutcome::Done:
            ctx.exitCode = kExitOk;
            break;
        case app::TOutcome::AlreadyCurrent:
            ctx.exitCode = app::kResultadoActualizado;  // the driver's code is the exit status
            break;
        case app::TOutcome::Cancelled:
            ctx.exitCode = platform::ExitStatusForSignal(platform::InterruptSignal());
            break;
        default:
            ctx.exitCode = kExitFailure;
            break;
    }
}

void importRak(const ImportArgs& args, Context& ctx) {
    app::TImportRequest front;
    front.pagina = app::TPagina::Rak;
    front.tipoDestino = kindOf(args.kind);
    const std::string_view ext = app::ExtDestino(front.tipoDestino);
    for (const auto& s : args.sources) front.rakSelection.push_back(asPath(s));
    front.rakFileName = front.rakSelection.front();
    if (front.rakSelection.size() > 1) {
        // Several sources: only a directory can receive them; without one each container goes
        // beside its source.
        if (!args.target.empty()) {
            if (!platform::IsDirectory(asPath(args.target)))
                throw CLI::ValidationError(
                    "--output", "with several FILEs TARGET must be an existing directory");
            front.targetFileName = asPath(args.target) / ("*" + std::string(ext));
        }
        // Two sources that would give the same container: the second would silently replace
        // the first one's result.
        std::set<fs::path> targets;
        for (const fs::path& source : front.rakSelection) {
            std::error_code ec;
            fs::path target = app::TargetOfSeveral(front.targetFileName, source, ext);
            if (fs::path canonical = fs::weakly_canonical(target, ec); !ec) target = canonical;
            if (!targets.insert(target).second)
                throw CLI::ValidationError("FILE", "two FILEs would be imported into the same " +
                                                       platform::PathToUtf8(target));
        }
    } else {
        front.targetFileName = targetFor(args.target, front.rakSelection.front(), ext);
    }
    press(front, args.quiet, ctx);
}

void importQuarmel(const ImportArgs& args, Context& ctx) {
    app::TImportRequest front;
    front.pagina = app::TPagina::Quarmel;
    front.tipoDestino = kindOf(args.kind);
    front.quarmelDir = asPath(args.sources.front());
    front.targetFileName =
        targetFor(args.target, front.quarmelDir, app::ExtDestino(front.tipoDestino));
    // A directory without FEED.DAT imports as a success with no feeds at all; that is worth a
    // word. The import never changes the source, so looking before it is looking after it.
    const bool sinInsumos =
        !readers::TQuarmel::BuscarArchivo(front.quarmelDir, readers::quarmel::kFeedFile);
    press(front, args.quiet, ctx);
    if (ctx.exitCode == kExitOk && sinInsumos)
        ctx.err << "vertek: El directorio no tiene FEED.DAT: se importaron los nutrientes, sin "
                   "insumos.\n";
}

void updateFile(const ImportArgs& args, Context& ctx) {
    app::TImportRequest front;
    front.pagina = app::TPagina::Actualizar;
    front.updateFileName = asPath(args.sources.front());
    // Without -o the box stays empty and the file is saved over itself, keeping its name.
    if (!args.target.empty())
        front.targetFileName = platform::IsDirectory(asPath(args.target))
                                   ? asPath(args.target) / front.updateFileName.filename()
                                   : asPath(args.target);
    press(front, args.quiet, ctx);
}

void addCommonOptions(CLI::App& cmd, ImportArgs& args, bool withKind) {
    cmd.add_option("-o,--output", args.target,
                   "Target container file, or a directory to write into");
    if (withKind)
        cmd.add_option("--kind", args.kind, "Target kind (default tlk)")
            ->check(CLI::IsMember({"tld", "tlk"}));
    cmd.add_flag("-q,--quiet", args.quiet, "Do not print the success line");
}

}  // namespace

void addImportCommand(CLI::App& app, Context& ctx) {
    auto* import = app.add_subcommand(
        "import", "Import RAK files or a Quarmel directory into TLD/TLK containers");
    import->require_subcommand(1);
    auto args = std::make_shared<ImportArgs>();

    auto* rak = import->add_subcommand(
        "rak", "Import RAK files, each into a new container (several: the last one first)");
    rak->add_option("FILE", args->sources, "RAK files")->required();
    addCommonOptions(*rak, *args, true);
    rak->callback([args, &ctx] { importRak(*args, ctx); });

    auto* quarmel = import->add_subcommand("quarmel", "Import a Quarmel data directory");
    quarmel->add_option("DIR", args->sources, "Quarmel data directory")->required()->expected(1);
    addCommonOptions(*quarmel, *args, true);
    quarmel->callback([args, &ctx] { importQuarmel(*args, ctx); });
}

void addUpdateCommand(CLI::App& app, Context& ctx) {
    auto args = std::make_shared<ImportArgs>();
    auto* update = app.add_subcommand(
        "update", "Bring a TLD/TLK container up to the current database version");
    update->add_option("FILE", args->sources, "Container file")->required()->expected(1);
    addCommonOptions(*update, *args, false);
    update->callback([args, &ctx] { updateFile(*args, ctx); });
}

}  // namespace vertek::cli
