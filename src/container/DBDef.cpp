/*
 * Reads, checks and writes the description file of a working database. ReadDefFile finds the file
 * through DefFilePath, reads every key with a default, and sets Stage before it starts.
 * CheckDefFile then judges that record against ContainerState and SisOpc, and raises on a refusal.
 * WriteDefFile and WriteNewDefFile both go through writeKeys, so the keys are laid out in one
 * order and always carry SisOpc's password number and the current version. Texts pass through
 * CutDefText both when read and when written.
 */
#include "container/DBDef.h"

#include <system_error>

#include "platform/Cp1252.h"
#include "platform/DbVersion.h"
#include "platform/Error.h"
#include "platform/FileLayer.h"
#include "platform/ProfileFile.h"

namespace vertek::container {
namespace fs = std::filesystem;
using platform::ProfileFile;

namespace {

constexpr const char* kUser = "User";
constexpr const char* kSec = "Sec";
constexpr const char* kDef = "Def";

// The last component of a path written with either separator.
std::string_view fileNamePart(std::string_view path) {
    // Either separator counts, so "C:\a/b.tlk" gives "b.tlk". A path with no separator is returned
    // whole.
    const auto slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Only '.' maps to ','. Any other separator, ',' included, maps to '.'.
char otherSeparator(char separator) { return separator == '.' ? ',' : '.'; }

// Writes every key of the description, in the file's order: the texts of `def` as they are,
// SisOpc's password number, the current version and the rest of `def`.
void writeKeys(ProfileFile& file, const TDBDef& def, const platform::Locale& locale) {
    // Texts go out as bytes unchanged, so callers cut and convert them before this point.
    file.writeBytes(kUser, "Nombre", def.Nombre);
    file.writeBytes(kUser, "Autor", def.Autor);
    file.writeBytes(kUser, "Comentario", def.Comentario);
    // SisOpc.Password is written, not def.Password, so every file written here carries the current
    // user's number.
    file.writeInteger(kSec, "Password", SisOpc.Password);
    file.writeBool(kSec, "Acceso", def.Acceso);
    file.writeBytes(kDef, "Ver",
                    platform::versionToText(platform::CurrentDBVersion, locale.decimalSeparator));
    file.writeInteger(kDef, "Precio", def.Precio);
    file.writeInteger(kDef, "MS", def.MS);
    file.writeInteger(kDef, "Categoria", def.Categoria);
    file.writeBool(kDef, "EnBaseFresca", def.EnBaseFresca);
}

}  // namespace

fs::path DefFilePath(const fs::path& Dir) {
    const fs::path exact = Dir / kDefFileName;
    std::error_code ec;
    // The exact name is tried first, and the case-insensitive scan runs only when it is missing.
    if (platform::Exists(exact)) return exact;
    for (const fs::path& entry : platform::fileLayer().listDirectory(Dir, ec)) {
        if (platform::sameNameUtf8(platform::PathToUtf8(entry.filename()), kDefFileName)) {
            return entry;
        }
    }
    // When nothing matches, the exact path is returned even though it does not exist, so a writer
    // creates "DB.def".
    return exact;
}

TDBDef ReadDefFile(const fs::path& Dir, ContainerState& State, const platform::Locale& locale) {
    TDBDef def;
    // Stage is set before the file is opened, so a failure while reading leaves kStageReadDefFile.
    State.Stage = kStageReadDefFile;
    const ProfileFile file(DefFilePath(Dir));

    def.Nombre = CutDefText(file.readBytes(kUser, "Nombre", ""));
    def.Autor = CutDefText(file.readBytes(kUser, "Autor", ""));
    def.Comentario = CutDefText(file.readBytes(kUser, "Comentario", ""));

    def.Password = file.readInteger(kSec, "Password", 0);
    def.Acceso = file.readBool(kSec, "Acceso", false);

    // A version written where the other decimal separator is in use reads as 0 at first; it
    // is then read again with that separator.
    const std::string ver = file.readBytes(kDef, "Ver", "");
    def.Ver = platform::versionFromText(ver, locale.decimalSeparator);
    // For example, a version text written with ',' and read under a '.' locale gives 0 here, and
    // the second read with ',' recovers it.
    if (def.Ver == 0)
        def.Ver = platform::versionFromText(ver, otherSeparator(locale.decimalSeparator));

    def.Precio = file.readInteger(kDef, "Precio", 0);
    def.MS = file.readInteger(kDef, "MS", 0);
    def.Categoria = file.readInteger(kDef, "Categoria", 0);
    def.EnBaseFresca = file.readBool(kDef, "EnBaseFresca", false);
    return def;
}

void CheckDefFile(const TDBDef& Def, ContainerState& State) {
    // The upgrade flags are only touched when the version differs. A matching version, or
    // CheckVersion off, leaves them as they were.
    if (State.CheckVersion && Def.Ver != platform::CurrentDBVersion) {
        const bool upgradable = Def.Ver == platform::DBVersion111001;
        State.NeedIndexUpgrade = upgradable;
        State.NeedColumnUpgrade = upgradable;
        // Both flags are already false when this refusal is raised.
        if (!upgradable) {
            State.Stage = kStageVersionRefused;
            throw Error("El archivo TLK es de una versión no reconocida.");
        }
    }
    // This check runs even when CheckVersion is off.
    if (Def.Acceso && Def.Password != SisOpc.Password) {
        State.Stage = kStageAccessRefused;
        throw Error("No tiene autorización para acceder al archivo TLD TLK.");
    }
}

void WriteDefFile(const fs::path& Dir, const TDBDef& Def, const platform::Locale& locale) {
    ProfileFile file(DefFilePath(Dir));
    // Works on a copy, so the caller's Def keeps its uncut texts.
    TDBDef values = Def;
    values.Nombre = CutDefText(Def.Nombre);
    values.Autor = CutDefText(Def.Autor);
    values.Comentario = CutDefText(Def.Comentario);
    writeKeys(file, values, locale);
    file.save();
}

void WriteNewDefFile(const fs::path& Dir, std::string_view FileName, const platform::Locale& locale,
                     std::chrono::year_month_day today) {
    TDBDef values;
    // Nombre is the UTF-8 file name converted to Windows-1252, the encoding the other texts use.
    values.Nombre = platform::utf8ToCp1252(fileNamePart(FileName));
    values.Autor = SisOpc.UserName;
    values.Comentario = "Creado por Bovira 1.01 (" + locale.formatShortDate(today) + ")";
    // Unlike WriteDefFile, this skips DefFilePath: the file is built from given content at the
    // exact name "DB.def".
    auto file = ProfileFile::fromBytes(Dir / kDefFileName, "");
    writeKeys(file, values, locale);
    file.save();
}

}  // namespace vertek::container
