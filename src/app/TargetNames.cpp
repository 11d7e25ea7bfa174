/*
 * Maps the target box's filter indexes to target kinds and kinds to extensions, and builds target
 * paths from a source. ReplaceExtension, TargetInDirectory and TargetOfSeveral first drop one
 * trailing separator, so a directory source is named by its own last component.
 */
#include "app/TargetNames.h"

#include <fmt/format.h>

namespace vertek::app {

namespace fs = std::filesystem;

namespace {

constexpr int kBuild = 1395;

// Drops one trailing separator, so the last component is the directory's own name.
fs::path WithoutTrailingSeparator(const fs::path& name) {
    // A path ending in a separator has an empty filename, and parent_path then drops just that
    // separator: "datos/" gives "datos". A bare root such as "/" has no relative path and comes
    // back unchanged.
    if (!name.has_filename() && name.has_relative_path()) return name.parent_path();
    return name;
}

}  // namespace

std::optional<TipoDestino> TipoDestinoDeFiltro(int filterIndex) {
    // Any other index, such as 3 for all files, gives nothing.
    if (filterIndex == static_cast<int>(TipoDestino::TLD)) return TipoDestino::TLD;
    if (filterIndex == static_cast<int>(TipoDestino::TLK)) return TipoDestino::TLK;
    return std::nullopt;
}

std::string_view ExtDestino(TipoDestino kind) { return kind == TipoDestino::TLD ? ".TLD" : ".TLK"; }

// The build is printed as four zero-padded uppercase hexadecimal digits.
std::string VersionCaption() { return fmt::format("Vertek para Bovira v1.{:04X}", kBuild); }

fs::path ReplaceExtension(const fs::path& name, std::string_view ext) {
    fs::path result = WithoutTrailingSeparator(name);
    result.replace_extension(fs::path(ext));
    return result;
}

fs::path TargetInDirectory(const fs::path& directory, const fs::path& source,
                           std::string_view ext) {
    // Only the source's last component is kept: directory "out" and source "in/a.rak" give
    // "out/a.TLK".
    return directory / ReplaceExtension(WithoutTrailingSeparator(source).filename(), ext);
}

fs::path TargetOfSeveral(const fs::path& box, const fs::path& source, std::string_view ext) {
    // parent_path drops the wildcard component of the box, so "C:\salida\*.TLK" gives "C:\salida".
    return TargetInDirectory(box.empty() ? source.parent_path() : box.parent_path(), source, ext);
}

}  // namespace vertek::app
