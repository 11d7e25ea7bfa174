/*
 * Builds the bytes of a Quarmel data directory in memory and writes them to disk. The builder
 * methods only append to the writer's vectors and maps. nutrientBytes, feedBytes and listBytes
 * then lay those records out as fixed-width fields, and finish writes the files in a fixed order.
 * fromModel fills a writer from import-model lists and turns numbering gaps into blank or
 * passed-over records. CodificarMBF turns each real value into the four MBF bytes the files hold.
 */
#include "support/QuarmelWriter.h"

#include <cmath>
#include <fstream>
#include <stdexcept>

#include "platform/ByteCoding.h"

namespace vertek::test {

namespace fs = std::filesystem;
using namespace readers::quarmel;

namespace {

// `text` cut or padded with spaces to `size` bytes.
std::string Campo(const std::string& text, std::size_t size) {
    // substr cuts and resize pads, so "AB" with size 4 gives "AB  " and "ABCDE" gives "ABCD".
    std::string field = text.substr(0, size);
    field.resize(size, ' ');
    return field;
}

void PutWord(std::string& out, std::uint16_t v) { platform::coding::putU16(out, v); }

void PutMbf(std::string& out, const Mbf& m) {
    out.append(reinterpret_cast<const char*>(m.data()), 4);
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The stream state is checked after close(), so a failure while flushing at close also throws.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

Mbf CodificarMBF(double v) {
    // Zero and NaN both give four zero bytes, the same bytes an underflow gives below.
    if (v == 0 || std::isnan(v)) return {0, 0, 0, 0};
    const bool negative = v < 0;
    int e = 0;
    const double m = std::frexp(std::fabs(v), &e);  // |v| = m * 2^e, m in [0.5, 1)
    // m is in [0.5, 1), so the 24-bit significand lies in [2^23, 2^24) with its top bit set.
    auto significand = static_cast<std::uint32_t>(std::ldexp(m, 24));
    // Rounds half up on the magnitude, which gives ties away from zero once the sign is applied.
    if (std::ldexp(m, 24) - significand >= 0.5) ++significand;
    // Rounding can carry to 2^24 when m is just below 1; halving it and raising e keeps the same
    // value.
    if (significand == (1u << 24)) {
        significand >>= 1;
        ++e;
    }
    // Worked example: 1.0 gives m = 0.5 and e = 1, so the significand is 2^23, the exponent is 129
    // and f is 0, giving bytes 00 00 00 81. For -0.75, m = 0.75 and e = 0, giving 00 00 C0 80.
    int exponent = e + 128;  // |v| = (1 + f / 2^23) * 2^(exponent - 129)
    if (exponent < 1) return {0, 0, 0, 0};
    // Overflow and infinity saturate to the largest magnitude, with f = 0x7FFFFF; the sign is
    // kept.
    if (exponent > 255 || std::isinf(v)) {
        exponent = 255;
        significand = (1u << 24) - 1;
    }
    // Drops the implicit top bit. Its place, bit 7 of the third byte, carries the sign instead.
    const std::uint32_t f = significand - (1u << 23);
    return {static_cast<std::uint8_t>(f & 0xFF), static_cast<std::uint8_t>((f >> 8) & 0xFF),
            static_cast<std::uint8_t>(((f >> 16) & 0x7F) | (negative ? 0x80 : 0)),
            static_cast<std::uint8_t>(exponent)};
}

char CodigoDeRedondeo(std::int8_t redondeo) {
    switch (redondeo) {
        case 1:
            return '2';
        case 2:
            return '4';
        case -1:
            return '6';
        case -2:
            return '7';
        case -3:
            return '8';
        case -4:
            return '9';
        default:
            return '0';
    }
}

QuarmelWriter& QuarmelWriter::leadingRecord(std::string nombre, std::string unidad) {
    leading_ = NutrientRecord{std::move(nombre), std::move(unidad)};
    return *this;
}

QuarmelWriter& QuarmelWriter::heading(std::string texto) {
    heading_ = std::move(texto);
    return *this;
}

int QuarmelWriter::addNutrient(std::string nombre, std::string unidad) {
    nutrients_.push_back({std::move(nombre), std::move(unidad)});
    // Only nutrients_ counts toward the number: the heading and the leading record use none.
    return kFirstNutrient + static_cast<int>(nutrients_.size()) - 1;
}

int QuarmelWriter::addFeed(QuarmelFeed feed) {
    feeds_.push_back(std::move(feed));
    // skipped_ stays parallel to feeds_. A passed-over record also takes a feed number.
    skipped_.push_back(false);
    return static_cast<int>(feeds_.size());
}

int QuarmelWriter::addSkippedFeed(std::string campo) {
    feeds_.push_back(QuarmelFeed{std::move(campo), '0', {}, {}});
    skipped_.push_back(true);
    return static_cast<int>(feeds_.size());
}

QuarmelWriter& QuarmelWriter::omitFeedFile() {
    writeFeed_ = false;
    return *this;
}

QuarmelWriter& QuarmelWriter::addList(QuarmelLista lista) {
    lists_.push_back(std::move(lista));
    return *this;
}

QuarmelWriter& QuarmelWriter::addRawFile(std::string nombre, std::string bytes) {
    rawFiles_[std::move(nombre)] = std::move(bytes);
    return *this;
}

std::string QuarmelWriter::nutrientBytes() const {
    std::string out;
    const auto put = [&out](const std::string& nombre, const std::string& unidad) {
        out += Campo(nombre, kNutrientNameSize);
        out += Campo(unidad, kNutrientUnitSize);
    };
    // Record order: the optional leading record, then the heading with a blank unit, then each
    // nutrient in order of addition.
    if (leading_) put(leading_->nombre, leading_->unidad);
    put(heading_, "");
    for (const auto& n : nutrients_) put(n.nombre, n.unidad);
    return out;
}

std::string QuarmelWriter::feedBytes() const {
    std::string out;
    for (std::size_t i = 0; i < feeds_.size(); ++i) {
        const QuarmelFeed& feed = feeds_[i];
        if (skipped_[i]) {
            std::string campo = feed.nombre.substr(0, kFeedNameSize);
            campo.resize(kFeedNameSize, ' ');
            out += campo;
            // A passed-over record has no code byte and no values, only zero bytes after its name
            // field.
            out.append(kSkippedRecordRest, '\0');
            continue;
        }
        out += Campo(feed.nombre, kFeedNameSize);
        out.push_back(feed.codigo);
        // Every feed record holds one value for each number from kFirstNutrient to kLastNutrient,
        // however many nutrients were added. Raw bytes win, then valores, and a missing value is
        // written as zero bytes.
        for (int n = kFirstNutrient; n <= kLastNutrient; ++n) {
            if (auto raw = feed.crudos.find(n); raw != feed.crudos.end()) {
                PutMbf(out, raw->second);
            } else if (auto v = feed.valores.find(n); v != feed.valores.end()) {
                PutMbf(out, CodificarMBF(v->second));
            } else {
                PutMbf(out, {0, 0, 0, 0});
            }
        }
    }
    return out;
}

std::string QuarmelWriter::listBytes(const QuarmelLista& lista) {
    std::string out;
    // When cuenta is set it is stored instead of the real entry count, so the count can disagree
    // with the entries that follow.
    PutWord(out, lista.cuenta ? *lista.cuenta : static_cast<std::uint16_t>(lista.entradas.size()));
    out.append(kListNameOffset - kListCountSize, '\0');
    out += Campo(lista.nombre, kListNameSize);
    // Each entry is a 16-bit number followed by the minimum and maximum as MBF singles.
    for (const auto& e : lista.entradas) {
        PutWord(out, e.numero);
        PutMbf(out, CodificarMBF(e.minimo));
        PutMbf(out, CodificarMBF(e.maximo));
    }
    return out;
}

void QuarmelWriter::finish(const fs::path& dir) const {
    fs::create_directories(dir);
    WriteFile(dir / kNutrientFile, nutrientBytes());
    if (writeFeed_) WriteFile(dir / kFeedFile, feedBytes());
    for (const auto& lista : lists_) WriteFile(dir / lista.archivo, listBytes(lista));
    // Raw files are written last, so on disk they replace any generated file of the same name.
    for (const auto& [nombre, bytes] : rawFiles_) WriteFile(dir / nombre, bytes);
}

QuarmelWriter QuarmelWriter::fromModel(const readers::TNutrienteList& nutrientes,
                                       const readers::TInsumoList& insumos,
                                       const readers::TListaRestrList* listasN,
                                       const readers::TListaRestrList* listasI) {
    QuarmelWriter w;

    std::map<int, const readers::TNutrienteItem*> porNumero;
    for (const auto& n : nutrientes) {
        if (n.Numero >= kFirstNutrient && n.Numero <= kLastNutrient)
            porNumero.emplace(n.Numero, &n);
    }
    // An empty map gives kFirstNutrient - 1, so the loop adds nothing. Filling gaps keeps each
    // record's position equal to its model number.
    const int ultimo = porNumero.empty() ? kFirstNutrient - 1 : porNumero.rbegin()->first;
    for (int numero = kFirstNutrient; numero <= ultimo; ++numero) {
        auto it = porNumero.find(numero);
        if (it == porNumero.end()) {
            w.addBlankNutrient();
        } else {
            w.addNutrient(it->second->Nombre, it->second->Unidad);
        }
    }

    std::map<int, const readers::TInsumoItem*> insumosPorNumero;
    for (const auto& i : insumos) {
        // Numbers below 1 are dropped, and for a duplicate number the first item is kept.
        if (i.Numero >= 1) insumosPorNumero.emplace(i.Numero, &i);
    }
    const int ultimoInsumo = insumosPorNumero.empty() ? 0 : insumosPorNumero.rbegin()->first;
    for (int numero = 1; numero <= ultimoInsumo; ++numero) {
        auto it = insumosPorNumero.find(numero);
        if (it == insumosPorNumero.end()) {
            w.addSkippedFeed();
            continue;
        }
        QuarmelFeed feed;
        feed.nombre = it->second->Nombre;
        feed.codigo = CodigoDeRedondeo(it->second->Redondeo);
        // A null Valores leaves the feed with no values, so all of its values are written as zero
        // bytes.
        if (it->second->Valores) {
            for (const auto& v : *it->second->Valores) feed.valores[v.Numero] = v.Valor;
        }
        w.addFeed(std::move(feed));
    }

    const auto addLists = [&w](const readers::TListaRestrList* listas, const char* prefijo) {
        if (!listas) return;
        int i = 0;
        for (const auto& lista : *listas) {
            QuarmelLista out;
            // Files are numbered from 1 for each prefix, in list order, e.g. NLIST1, NLIST2.
            out.archivo = prefijo + std::to_string(++i);
            // Drops the first character of the model name; an empty name stays empty.
            out.nombre = lista.Nombre.empty() ? std::string() : lista.Nombre.substr(1);
            if (lista.Restricciones) {
                for (const auto& r : *lista.Restricciones) {
                    out.entradas.push_back({r.Numero, r.Minimo, r.Maximo});
                }
            }
            w.addList(std::move(out));
        }
    };
    addLists(listasN, kNutrientListPrefix);
    addLists(listasI, kFeedListPrefix);
    return w;
}

void TruncateFile(const fs::path& file, std::uintmax_t size) { fs::resize_file(file, size); }

void OversizeFeedFile(const fs::path& dir, std::uintmax_t size) {
    const fs::path feed = dir / kFeedFile;
    // resize_file needs an existing file, so a missing FEED.DAT is first created empty.
    if (!fs::exists(feed)) WriteFile(feed, "");
    fs::resize_file(feed, size);
}

}  // namespace vertek::test
