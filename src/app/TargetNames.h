#pragma once
// Target kinds, their extensions and the names the driver derives from a source.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vertek::app {

// Target kinds, numbered as the filter index of the target box's dialog gives them.
enum class TipoDestino : std::int32_t { TLD = 1, TLK = 2 };

// The kind a filter index of the target box's dialog selects; nothing for the third filter
// (all files) or any other index, which has no extension.
std::optional<TipoDestino> TipoDestinoDeFiltro(int filterIndex);

// The extension of a target kind: ".TLD" or ".TLK".
std::string_view ExtDestino(TipoDestino kind);

// The window caption between operations: the program's name and build.
std::string VersionCaption();

// `name` with the extension of its last component replaced by `ext` (appended when it has
// none). A trailing separator is ignored, so a directory "datos/" gives "datos.TLK".
std::filesystem::path ReplaceExtension(const std::filesystem::path& name, std::string_view ext);

// The target for `source` inside `directory`: the source's own name with `ext`.
std::filesystem::path TargetInDirectory(const std::filesystem::path& directory,
                                        const std::filesystem::path& source, std::string_view ext);

// The target of `source` when several RAK files are imported at once: only the directory part
// of the target box `box` counts ("C:\salida\*.TLK"); with an empty box the container goes
// beside its source.
std::filesystem::path TargetOfSeveral(const std::filesystem::path& box,
                                      const std::filesystem::path& source, std::string_view ext);

}  // namespace vertek::app
