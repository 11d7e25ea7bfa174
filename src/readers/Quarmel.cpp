#include "readers/Quarmel.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/ByteCoding.h"
#include "platform/Cp1252.h"
#include "platform/FileLayer.h"

namespace vertek::readers {

namespace fs = std::filesystem;
using namespace quarmel;

namespace {

// `field` without leading and trailing spaces and control characters (bytes up to 32).
std::string Recortar(const char* field, std::size_t size) {
    std::size_t begin = 0;
    std::size_t end = size;
    while (begin < end && static_cast<unsigned char>(field[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(field[end - 1]) <= ' ') --end;
    return std::string(field + begin, end - begin);
}

bool TieneControl(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < ' '; });
}

// List names sort without regard to letter case, then by their bytes.
bool MenorSinCaso(const std::string& a, const std::string& b) {
    const auto claveA = platform::nameKeyUtf8(a);
    const auto claveB = platform::nameKeyUtf8(b);
    if (claveA != claveB) return claveA < claveB;
    return a < b;
}

// `n` with a point between groups of three digits: 4194304 -> "4.194.304".
std::string ConPuntos(std::uint64_t n) {
    std::string digitos = std::to_string(n);
    for (auto i = static_cast<std::ptrdiff_t>(digitos.size()) - 3; i > 0; i -= 3)
        digitos.insert(static_cast<std::size_t>(i), 1, '.');
    return digitos;
}

// The entries of `directorio` whose names satisfy `elegir`, sorted by name without regard to
// letter case (then by bytes); with `soloRegulares` only regular files (or links to them), as
// opening anything else would fail or block. A directory that cannot be listed has none.
template <class Elegir>
std::vector<fs::path> Entradas(const fs::path& directorio, Elegir elegir, bool soloRegulares) {
    std::vector<std::string> nombres;
    std::error_code ec;
    for (const fs::path& entrada : platform::fileLayer().listDirectory(directorio, ec)) {
        std::string nombre = platform::PathToUtf8(entrada.filename());
        if (!elegir(std::string_view(nombre))) continue;
        if (soloRegulares) {
            const auto estado = platform::fileLayer().status(entrada);
            if (!estado || estado->kind != platform::FileKind::Regular) continue;
        }
        nombres.push_back(std::move(nombre));
    }
    std::sort(nombres.begin(), nombres.end(), MenorSinCaso);

    std::vector<fs::path> rutas;
    rutas.reserve(nombres.size());
    for (const auto& nombre : nombres) rutas.push_back(directorio / platform::PathFromUtf8(nombre));
    return rutas;
}

// Opens a file of the directory (only a regular file: TFileStream refuses anything else).
std::unique_ptr<TFileStream> Abrir(const fs::path& ruta) {
    return std::make_unique<TFileStream>(ruta);
}

// Closes Archivo when the nutrient step ends, also on failure.
struct CerrarAlSalir {
    std::unique_ptr<TFileStream>& archivo;
    ~CerrarAlSalir() { archivo.reset(); }
};

}  // namespace

EFeedDemasiadoGrande::EFeedDemasiadoGrande(const fs::path& archivo, std::uint64_t bytes)
    : vertek::Error(std::string("El archivo ") + kFeedFile + " \"" + platform::PathToUtf8(archivo) +
                    "\" es demasiado grande: tiene " + ConPuntos(bytes) +
                    " bytes y se admiten como máximo " + ConPuntos(kFeedFileLimit - 1) + ".") {}

TQuarmel::TQuarmel(const fs::path& directorio) : TRakImport(), directorio_(directorio) {}

TQuarmel::~TQuarmel() = default;

void TQuarmel::LeerCabecera() {
    Cabecera1 = 1;
    CatActual = 0;
    Cabecera2 = 0;
    Cabecera3 = 0;
    Cabecera4 = 0;
    NutPrecio = kNutPrecio;
    NutMS = kNutMS;
}

void TQuarmel::LeerNutrientes() {
    Nutrientes = std::make_unique<TNutrienteList>();
    NutPresente.fill(false);

    Archivo = Abrir(Ruta(kNutrientFile));
    CerrarAlSalir cerrar{Archivo};

    char record[kNutrientRecordSize];
    const auto leerRegistro = [&] { return Archivo->Read(record, sizeof record) == sizeof record; };
    const auto esCabecera = [&] { return Recortar(record, kNutrientNameSize) == kHeading; };

    // The heading is the first or the second record; without it the file defines no nutrient.
    bool cabecera = leerRegistro() && esCabecera();
    if (!cabecera) cabecera = leerRegistro() && esCabecera();
    if (!cabecera) return;

    for (int numero = kFirstNutrient; numero <= kLastNutrient; ++numero) {
        if (!leerRegistro()) break;
        std::string nombre = Recortar(record, kNutrientNameSize);
        if (nombre.empty()) continue;  // a blank record still uses up its number
        auto& nutriente = Nutrientes->Add();
        nutriente.Nombre = CutText(nombre, kNombreNutrienteMax);
        nutriente.Unidad =
            CutText(Recortar(record + kNutrientUnitOffset, kNutrientUnitSize), kUnidadMax);
        nutriente.Numero = static_cast<std::uint16_t>(numero);
        NutPresente[static_cast<std::size_t>(numero - kFirstNutrient)] = true;
    }
}

void TQuarmel::LeerInsumos() {
    const fs::path ruta = Ruta(kFeedFile);
    // A directory without FEED.DAT has no feeds. One that is there but cannot be opened is an
    // error: importing it as empty would lose its feeds without a word.
    std::error_code ec;
    const auto estado = fs::status(ruta, ec);
    if (estado.type() == fs::file_type::not_found) {
        Insumos = std::make_unique<TInsumoList>();
        return;
    }
    const auto abierto = Abrir(ruta);
    TFileStream& archivo = *abierto;
    Insumos = std::make_unique<TInsumoList>();
    // Larger files hold more records than the feed numbering counts; reading part of them, or
    // none, would drop feeds without a word.
    const auto bytes = static_cast<std::uint64_t>(archivo.Size());
    if (bytes >= kFeedFileLimit) throw EFeedDemasiadoGrande(ruta, bytes);

    std::uint16_t numero = 0;  // every record counts, the passed-over ones too
    while (archivo.Position() < archivo.Size()) {
        ++numero;
        char campo[kFeedNameSize];
        const std::size_t got = archivo.Read(campo, sizeof campo);
        if (got == 0) break;
        std::string nombre = Recortar(campo, got);
        if (nombre.empty() || TieneControl(nombre)) {
            archivo.Skip(kSkippedRecordRest);
            continue;
        }
        std::uint8_t codigo = 0;
        if (archivo.Read(&codigo, 1) == 0) break;

        auto& insumo = Insumos->Add();
        insumo.Nombre = CutText(nombre, kNombreInsumoMax);
        insumo.Redondeo = RedondeoDeCodigo(codigo);
        insumo.Numero = numero;
        insumo.Valores = std::make_unique<TValueList>();

        for (int n = kFirstNutrient; n <= kLastNutrient; ++n) {
            if (!Presente(n)) {
                archivo.Skip(4);
                continue;
            }
            Mbf bytes{};
            if (archivo.Read(bytes.data(), bytes.size()) == 0) break;
            const double valor = quarmel::ValorMBF(bytes);
            if (valor > kValorMinimo) {
                auto& item = insumo.Valores->Add();
                item.Numero = static_cast<std::uint16_t>(n);
                item.Valor = valor;
            }
        }
    }
}

void TQuarmel::LeerCategorias() {
    Categorias = std::make_unique<TCategoriaList>();
    auto& categoria = Categorias->Add();
    categoria.Nombre = kNombreCategoria;
    categoria.ListasI = std::make_unique<TListaRestrList>();
    categoria.ListasN = std::make_unique<TListaRestrList>();
    categoria.Mezclas = std::make_unique<TMezclaList>();

    categoria.RefsI = std::make_unique<TReferenciaList>();
    if (Insumos) {
        for (const auto& insumo : *Insumos) categoria.RefsI->Add().Numero = insumo.Numero;
    }
    categoria.RefsN = std::make_unique<TReferenciaList>();
    if (Nutrientes) {
        for (const auto& nutriente : *Nutrientes) {
            categoria.RefsN->Add().Numero = nutriente.Numero;
        }
    }

    for (const auto& archivo : ArchivosDeLista(directorio_, kNutrientListPrefix)) {
        LeerLista(*categoria.ListasN, archivo, 'N');
    }
    for (const auto& archivo : ArchivosDeLista(directorio_, kFeedListPrefix)) {
        LeerLista(*categoria.ListasI, archivo, 'I');
    }

    categoria.NutPrecio = kNutPrecio;
    categoria.NutMS = kNutMS;
    categoria.TCO = 0;
}

void TQuarmel::LeerLista(TListaRestrList& listas, const fs::path& ruta, char prefijo) {
    // The file was listed a moment ago; one that has gone since adds no list.
    std::error_code ec;
    if (fs::status(ruta, ec).type() == fs::file_type::not_found) return;
    const auto abierto = Abrir(ruta);
    TFileStream& archivo = *abierto;

    std::uint8_t cuenta[kListCountSize] = {};
    if (archivo.Read(cuenta, sizeof cuenta) == 0) return;
    const unsigned entradas = platform::coding::getU16(cuenta);

    archivo.Skip(static_cast<std::int64_t>(kListNameOffset) - archivo.Position());
    char campo[kListNameSize];
    const std::size_t got = archivo.Read(campo, sizeof campo);
    if (got == 0) return;
    const std::string nombre = Recortar(campo, got);
    if (nombre.empty() || entradas == 0) return;

    auto& lista = listas.Add();
    lista.Nombre = prefijo + nombre;
    lista.Numero = 0;
    lista.Restricciones = std::make_unique<TRestriccionList>();

    for (unsigned i = 0; i < entradas; ++i) {
        std::uint8_t numero[2] = {};
        Mbf minimo{};
        Mbf maximo{};
        if (archivo.Read(numero, sizeof numero) == 0) break;
        if (archivo.Read(minimo.data(), minimo.size()) == 0) break;
        if (archivo.Read(maximo.data(), maximo.size()) == 0) break;

        auto& restriccion = lista.Restricciones->Add();
        restriccion.Numero = platform::coding::getU16(numero);
        restriccion.Minimo = quarmel::ValorMBF(minimo);
        const double tope = quarmel::ValorMBF(maximo);
        restriccion.Maximo = tope >= kSinMaximo ? 0.0 : tope;
    }
}

namespace {

// A list file's name: the prefix (in any letter case) and no extension.
bool EsNombreDeLista(std::string_view nombre, std::string_view prefijo) {
    return platform::startsWithNameUtf8(nombre, prefijo) &&
           nombre.find('.') == std::string_view::npos;
}

}  // namespace

std::vector<fs::path> TQuarmel::ArchivosDeLista(const fs::path& directorio,
                                                std::string_view prefijo) {
    return Entradas(
        directorio, [prefijo](std::string_view nombre) { return EsNombreDeLista(nombre, prefijo); },
        true);
}

bool TQuarmel::EsNombreFuente(std::string_view nombre) {
    for (const char* fuente : {kNutrientFile, kFeedFile}) {
        if (platform::sameNameUtf8(nombre, fuente)) return true;
    }
    return EsNombreDeLista(nombre, kNutrientListPrefix) || EsNombreDeLista(nombre, kFeedListPrefix);
}

std::optional<fs::path> TQuarmel::BuscarArchivo(const fs::path& directorio,
                                                std::string_view nombre) {
    auto rutas = Entradas(
        directorio, [nombre](std::string_view n) { return platform::sameNameUtf8(n, nombre); },
        true);
    if (rutas.empty()) return std::nullopt;
    return std::move(rutas.front());
}

std::vector<fs::path> TQuarmel::ArchivosFuente(const fs::path& directorio) {
    std::vector<fs::path> rutas;
    for (const char* nombre : {kNutrientFile, kFeedFile}) {
        if (auto ruta = BuscarArchivo(directorio, nombre)) rutas.push_back(std::move(*ruta));
    }
    for (const char* prefijo : {kNutrientListPrefix, kFeedListPrefix}) {
        for (auto& ruta : ArchivosDeLista(directorio, prefijo)) rutas.push_back(std::move(ruta));
    }
    return rutas;
}

fs::path TQuarmel::Ruta(std::string_view nombre) const {
    if (auto ruta = BuscarArchivo(directorio_, nombre)) return *ruta;
    const auto otras = Entradas(
        directorio_, [nombre](std::string_view n) { return platform::sameNameUtf8(n, nombre); },
        false);
    if (!otras.empty()) return otras.front();
    return directorio_ / platform::PathFromUtf8(nombre);
}

}  // namespace vertek::readers
