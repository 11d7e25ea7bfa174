#pragma once
// TQuarmel: reads the data directory of the Quarmel formulation program (NUTRIENT.DAT, FEED.DAT
// and the NLIST*/ILIST* restriction-list files; layout in QuarmelFormat.h) into the import model.
//
// The directory carries no categories, mixes or selections. The reader makes one category,
// "Importado de Quarmel", that selects every feed and every nutrient and holds every list.
// Nutrient 2 is the price and nutrient 3 the dry matter.
//
// Every file is found by its name in any letter case (NUTRIENT.DAT, nutrient.dat, ...) and
// opened by path inside the given directory; the process's working directory is never changed,
// so readers of different directories may run on different threads.
//
// Use as TRakImport: construct (never sets Error), then Leer(). Failures:
//   - NUTRIENT.DAT missing or unreadable: EFOpenError naming the file and the reason.
//   - FEED.DAT missing: no feeds, no error. Present but not openable: EFOpenError.
//   - FEED.DAT of 4,194,304 bytes or more (its size divided by 64 exceeds 65,535):
//     EFeedDemasiadoGrande naming the file, its size and the limit. No feed is read from it.
//   - A list file with an empty name or a count of 0 adds no list; a truncated file stops at the
//     first read that returns nothing, keeping what came before.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readers/QuarmelFormat.h"
#include "readers/RakImport.h"

namespace vertek::readers {

// A FEED.DAT too large to read: "El archivo FEED.DAT "<path>" es demasiado grande: ...".
class EFeedDemasiadoGrande : public vertek::Error {
public:
    EFeedDemasiadoGrande(const std::filesystem::path& archivo, std::uint64_t bytes);
};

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

    // The regular file (or link to one) of `directorio` named `nombre` in any letter case;
    // nullopt when there is none or the directory cannot be listed. Of several spellings the
    // first by bytes is taken (so "FEED.DAT" before "feed.dat").
    static std::optional<std::filesystem::path> BuscarArchivo(
        const std::filesystem::path& directorio, std::string_view nombre);

    // Whether a reader reads a file of this name (UTF-8) in its directory: NUTRIENT.DAT,
    // FEED.DAT or a list file, letters in any case.
    static bool EsNombreFuente(std::string_view nombre);

    // The files a reader of `directorio` reads, as found now: NUTRIENT.DAT and FEED.DAT when
    // present (in their spelling on disk), then the nutrient lists and the feed lists in the
    // order they are read.
    static std::vector<std::filesystem::path> ArchivosFuente(
        const std::filesystem::path& directorio);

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
    // Where the reader opens `nombre`: the regular file BuscarArchivo finds, else an entry of
    // another kind under that name in any case (so that opening it fails naming it), else the
    // name as given inside the directory.
    std::filesystem::path Ruta(std::string_view nombre) const;

    bool Presente(int numero) const {
        return numero >= quarmel::kFirstNutrient && numero <= quarmel::kLastNutrient &&
               NutPresente[static_cast<std::size_t>(numero - quarmel::kFirstNutrient)];
    }

    std::filesystem::path directorio_;
};

}  // namespace vertek::readers
