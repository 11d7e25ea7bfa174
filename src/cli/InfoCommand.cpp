// vertek info SOURCE: the description file of a working directory or a container file as
// key=value lines.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "cli/Commands.h"
#include "cli/DatabaseSource.h"
#include "container/DBDef.h"
#include "platform/Cp1252.h"
#include "platform/DbVersion.h"
#include "platform/Error.h"
#include "platform/FileLayer.h"

namespace vertek::cli {
namespace {

namespace fs = std::filesystem;

// The version as a decimal: two places as the file stores it, four when two would round.
std::string versionText(std::int64_t ver) {
    // A multiple of 100 has at most two decimal places, so it goes to versionToText: 11100100
    // stands for 1110.01.
    if (ver % 100 == 0) return platform::versionToText(ver, '.');
    // The magnitude is taken in unsigned arithmetic, so even the most negative int64 negates
    // without overflow.
    const std::uint64_t magnitude =
        ver < 0 ? 0 - static_cast<std::uint64_t>(ver) : static_cast<std::uint64_t>(ver);
    std::string fraction = std::to_string(magnitude % 10000);
    // Pads the fraction to four digits. 11100105 gives "1110.0105", and -5 gives "-0.0005".
    fraction = std::string(4 - fraction.size(), '0') + fraction;
    return (ver < 0 ? "-" : "") + std::to_string(magnitude / 10000) + "." + fraction;
}

void printInfo(const fs::path& source, Context& ctx) {
    // Of a container, only the description file is extracted.
    const DatabaseSource database(source, [](const std::string& name) {
        // Only the entry named like the description file is extracted. A directory source never
        // uses this filter.
        return platform::sameNameCp1252(platform::utf8ToCp1252(name), container::kDefFileName);
    });
    const fs::path& dir = database.directory();
    const fs::path file = container::DefFilePath(dir);
    // A container without DB.def extracts nothing and fails here, naming the source given rather
    // than the extraction folder.
    if (!platform::IsRegularFile(file)) {
        throw Error("No description file DB.def in " + platform::PathToUtf8(source));
    }
    container::ContainerState state;
    const container::TDBDef def = container::ReadDefFile(dir, state);
    auto& out = ctx.out;
    // Text fields are converted from Windows-1252 to UTF-8. Password, Precio, MS and Categoria are
    // printed as stored, and the two flags as 1 or 0.
    out << "Nombre=" << platform::cp1252ToUtf8(def.Nombre) << '\n'
        << "Autor=" << platform::cp1252ToUtf8(def.Autor) << '\n'
        << "Comentario=" << platform::cp1252ToUtf8(def.Comentario) << '\n'
        << "Password=" << def.Password << '\n'
        << "Precio=" << def.Precio << '\n'
        << "MS=" << def.MS << '\n'
        << "Categoria=" << def.Categoria << '\n'
        << "EnBaseFresca=" << (def.EnBaseFresca ? 1 : 0) << '\n'
        << "Acceso=" << (def.Acceso ? 1 : 0) << '\n'
        << "Ver=" << versionText(def.Ver) << '\n';
}

}  // namespace

void addInfoCommand(CLI::App& app, Context& ctx) {
    auto* cmd = app.add_subcommand(
        "info", "Print the DB.def description of a working directory or a TLD/TLK file");
    auto dir = std::make_shared<std::string>();
    cmd->add_option("SOURCE", *dir, "Working directory holding DB.def, or a TLD/TLK file")
        ->required();
    // The path string lives in a shared_ptr the callback captures, so CLI11 writes into storage
    // that outlives this function.
    cmd->callback([dir, &ctx] { printInfo(platform::PathFromUtf8(*dir), ctx); });
}

}  // namespace vertek::cli
