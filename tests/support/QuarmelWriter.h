#pragma once
// Builds Quarmel data directories (NUTRIENT.DAT, FEED.DAT, NLIST*/ILIST* files) for tests, the
// fuzz corpus and the bundled samples, well-formed or deliberately damaged.
//
// Add records in file order, then finish() writes the files into a directory. Texts are bytes
// (Windows-1252) written as given, padded with spaces to their field and cut to it. Reals are
// written as the MBF single nearest to the value unless given as raw bytes.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "readers/ImportModel.h"
#include "readers/QuarmelFormat.h"

namespace vertek::test {

// The MBF single nearest to `v` (ties away from zero). 0 and magnitudes below the smallest MBF
// value give 00 00 00 00; magnitudes above the largest give the largest.
readers::quarmel::Mbf CodificarMBF(double v);

struct QuarmelFeed {
    std::string nombre;  // 19-byte field; blank or with a control byte: a passed-over record
    char codigo = '0';   // the rounding-code byte
    std::map<int, double> valores;                // nutrient number (2..60) -> value
    std::map<int, readers::quarmel::Mbf> crudos;  // raw value bytes; win over `valores`
};

struct QuarmelRestriccion {
    std::uint16_t numero = 0;
    double minimo = 0;
    double maximo = 0;
};

struct QuarmelLista {
    std::string archivo;  // file name inside the directory, e.g. "NLIST1"
    std::string nombre;   // list name (30-byte field)
    std::vector<QuarmelRestriccion> entradas;
    std::optional<std::uint16_t> cuenta;  // stored entry count; default: entradas.size()
};

class QuarmelWriter {
public:
    QuarmelWriter() = default;
    QuarmelWriter(const QuarmelWriter&) = delete;
    QuarmelWriter& operator=(const QuarmelWriter&) = delete;
    QuarmelWriter(QuarmelWriter&&) = default;
    QuarmelWriter& operator=(QuarmelWriter&&) = default;

    // NUTRIENT.DAT: by default the heading "INGREDIENT" is the first record. A leading record
    // puts one record before it; `heading` changes its text (e.g. "Ingredient", not recognised).
    QuarmelWriter& leadingRecord(std::string nombre, std::string unidad = "");
    QuarmelWriter& heading(std::string texto);
    // Appends a nutrient record; returns its number (2 for the first, then 3, ...).
    int addNutrient(std::string nombre, std::string unidad);
    // Appends a record with a blank name: it uses up its number.
    int addBlankNutrient() { return addNutrient("", ""); }

    // FEED.DAT: appends a feed record; returns its feed number (1-based, counting every record).
    int addFeed(QuarmelFeed feed);
    int addFeed(std::string nombre, char codigo, std::map<int, double> valores) {
        return addFeed(QuarmelFeed{std::move(nombre), codigo, std::move(valores), {}});
    }
    // A passed-over record of 100 bytes whose name field holds `campo` (blank by default).
    int addSkippedFeed(std::string campo = "");
    // Writes no FEED.DAT at all.
    QuarmelWriter& omitFeedFile();

    // A list file; its name is expected to begin with NLIST or ILIST.
    QuarmelWriter& addList(QuarmelLista lista);
    // Any other file, written as given (replaces a generated one of the same name).
    QuarmelWriter& addRawFile(std::string nombre, std::string bytes);

    std::string nutrientBytes() const;
    std::string feedBytes() const;
    static std::string listBytes(const QuarmelLista& lista);

    // Writes every file into `dir` (created when missing); existing files of the same names are
    // replaced, others left alone.
    void finish(const std::filesystem::path& dir) const;

    // A writer holding `nutrientes` (numbers 2..60; gaps become blank records), `insumos`
    // (numbers from 1; gaps become passed-over records; Redondeo mapped back to a code digit)
    // and the lists, written as NLIST1.. and ILIST1.. with the leading "N"/"I" of their model
    // names taken off. Items outside the numbering are left out.
    static QuarmelWriter fromModel(const readers::TNutrienteList& nutrientes,
                                   const readers::TInsumoList& insumos,
                                   const readers::TListaRestrList* listasN = nullptr,
                                   const readers::TListaRestrList* listasI = nullptr);

private:
    struct NutrientRecord {
        std::string nombre;
        std::string unidad;
    };
    std::optional<NutrientRecord> leading_;
    std::string heading_ = readers::quarmel::kHeading;
    std::vector<NutrientRecord> nutrients_;
    std::vector<QuarmelFeed> feeds_;
    std::vector<bool> skipped_;  // per feed: written as a 100-byte passed-over record
    bool writeFeed_ = true;
    std::vector<QuarmelLista> lists_;
    std::map<std::string, std::string> rawFiles_;
};

// The rounding-code digit that reads back as `redondeo` ('0' for 0 and unknown codes).
char CodigoDeRedondeo(std::int8_t redondeo);

// Damage helpers.
// Cuts (or zero-extends) `file` to `size` bytes.
void TruncateFile(const std::filesystem::path& file, std::uintmax_t size);
// Extends FEED.DAT in `dir` with zero bytes to `size` bytes (by default the size from which the
// reader refuses the file). The file is sparse: nothing is written.
void OversizeFeedFile(const std::filesystem::path& dir,
                      std::uintmax_t size = readers::quarmel::kFeedFileLimit);

}  // namespace vertek::test
