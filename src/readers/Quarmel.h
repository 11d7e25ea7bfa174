#pragma once
// TQuarmel: reads the data directory of the Quarmel formulation program (NUTRIENT.DAT, FEED.DAT
// and the NLIST*/ILIST* restriction-list files; layout in QuarmelFormat.h) into the import model.
//
// The directory carries no categories, mixes or selections. The reader makes one category,
// "Importado de Quarmel", that selects every feed and every nutrient and holds every list.
// Nutrient 2 is the price and nutrient 3 the dry matter.
//
// Files are opened by path inside the given directory; the process's working directory is never
// changed, so readers of different directories may run on different threads.
//
// Use as TRakImport: construct (never sets Error), then Leer(). Failures:
//   - NUTRIENT.DAT missing or unreadable: EFOpenError naming the file and the reason.
//   - FEED.DAT missing: no feeds, no error. Present but not openable: EFOpenError.
//   - FEED.DAT of 4,194,304 bytes or more: no feeds, no error.
//   - A list file with an empty name or a count of 0 adds no list; a truncated file stops at the
//     first read that returns nothing, keeping what came before.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "readers/QuarmelFormat.h"
#include "readers/RakImport.h"

namespace vertek::readers {

class TQuarmel : public TRakImport {
public:
    // Name of the one category the reader makes.
    static constexpr char kNombreCategoria[] = "Importado de Quarmel";

    explicit TQuarmel(const std::filesystem::path& directorio);
    ~TQuarmel() override;

    // An MBF real as the model's value, rounded to four decimals (quarmel::ValorMBF).
    static double ValorMBF(const quarmel::Mbf& bytes) { return quarmel::ValorMBF(bytes); }

    // The list files of `directorio` whose names begin with `prefijo` (letters in any case) and
    // have no extension, sorted by name without regard to letter case (then by bytes). Entries
    // that are directories are left out.
    static std::vector<std::filesystem::path> ArchivosDeLista(
        const std::filesystem::path& directorio, std::string_view prefijo);

    const std::filesystem::path& Directorio() const { return directorio_; }

    // Whether NUTRIENT.DAT defined nutrient number n: NutPresente[n - 2], n = 2..61 (only 2..60
    // are ever set). LeerInsumos reads a feed value only for those numbers.
    std::array<bool, 60> NutPresente{};

protected:
    void LeerCabecera() override;
    void LeerNutrientes() override;
    void LeerInsumos() override;
    void LeerCategorias() override;

    // Reads one list file and appends its list to `listas`, its name prefixed with `prefijo`
    // ('N' for nutrient lists, 'I' for feed lists).
    void LeerLista(TListaRestrList& listas, const std::filesystem::path& archivo, char prefijo);

private:
    bool Presente(int numero) const {
        return numero >= quarmel::kFirstNutrient && numero <= quarmel::kLastNutrient &&
               NutPresente[static_cast<std::size_t>(numero - quarmel::kFirstNutrient)];
    }

    std::filesystem::path directorio_;
};

}  // namespace vertek::readers
