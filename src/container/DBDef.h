#pragma once
// The description file "DB.def" of a working database: a profile file with the sections
// User (Nombre, Autor, Comentario), Sec (Password, Acceso) and Def (Ver, Precio, MS,
// Categoria, EnBaseFresca). Keys and sections other than these are kept untouched.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "container/ContainerState.h"
#include "db/DBDefRecord.h"
#include "platform/Locale.h"

namespace vertek::container {

inline constexpr const char* kDefFileName = "DB.def";

using db::CutDefText;
using db::TDBDef;

// The description file of `Dir`: "DB.def", or an existing file of that name in another letter
// case when there is no "DB.def".
std::filesystem::path DefFilePath(const std::filesystem::path& Dir);

// Reads the description of `Dir`; never fails on content: a missing file, key or unreadable
// value gives the empty value. Texts are cut to 50 characters. Ver is read with the locale's
// decimal separator and, when that gives 0, with the other one of '.' and ','. Sets Stage to
// kStageReadDefFile.
TDBDef ReadDefFile(const std::filesystem::path& Dir, ContainerState& State,
                   const platform::Locale& locale = platform::Locale::system());

// Raises vertek::Error when the database may not be opened: while CheckVersion is on, a
// version other than the current one is refused (Stage kStageVersionRefused) unless it is
// 1110.01, which schedules both upgrade steps; then, when Acceso is set, a password number
// other than SisOpc's is refused (Stage kStageAccessRefused).
void CheckDefFile(const TDBDef& Def, ContainerState& State);

// Writes the description of an existing database: existing keys replaced in place, missing
// ones added. Password is SisOpc's and Ver the current version, whatever `Def` holds.
// Raises platform::ProfileWriteError ("Unable to write to <path>") when the write is refused.
void WriteDefFile(const std::filesystem::path& Dir, const TDBDef& Def,
                  const platform::Locale& locale = platform::Locale::system());

// Writes the description of a database just created for the container `FileName` (a path;
// its last component, after '/' or '\', becomes Nombre). The comment carries `today` in the
// locale's short date format. Raises as WriteDefFile.
void WriteNewDefFile(const std::filesystem::path& Dir, std::string_view FileName,
                     const platform::Locale& locale = platform::Locale::system(),
                     std::chrono::year_month_day today = platform::localToday());

}  // namespace vertek::container
