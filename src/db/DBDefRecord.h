#pragma once
// The in-memory description of a working database. The container keeps the current one and
// reads and writes it as the file "DB.def"; the import writer fills one as its header.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vertek::db {

// One description. Texts are Windows-1252 bytes of at most kMaxText characters.
struct TDBDef {
    static constexpr std::size_t kMaxText = 50;

    std::string Nombre;  // the container file name it was created under
    std::string Autor;
    std::string Comentario;
    std::int32_t Password = 0;   // password number of the owning user
    std::int32_t Precio = 0;     // code of the price nutrient
    std::int32_t MS = 0;         // code of the dry-matter nutrient
    std::int32_t Categoria = 0;  // code of the current category
    bool EnBaseFresca = false;
    bool Acceso = false;   // only the owning user may open the database
    std::int64_t Ver = 0;  // version times 10000 (11100300 for 1110.03)

    bool operator==(const TDBDef&) const = default;
};

// The first kMaxText characters of `text` (Windows-1252).
inline std::string CutDefText(std::string_view text) {
    return std::string(text.substr(0, TDBDef::kMaxText));
}

}  // namespace vertek::db
