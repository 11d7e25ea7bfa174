// vertek inspect SOURCE: reads a RAK file, or a Quarmel data directory, into the import model
// and prints the model as JSON (texts converted from Windows-1252 to UTF-8; reals printed in
// their shortest form that reads back to the same double).

#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "cli/Commands.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/FileLayer.h"
#include "readers/Quarmel.h"
#include "readers/RakImport.h"

namespace vertek::cli {

namespace {

using Json = nlohmann::ordered_json;
using namespace vertek::readers;

// Names and units are stored in Windows-1252. Every text printed passes through here, so the JSON
// output is UTF-8.
std::string text(const std::string& bytes) { return platform::cp1252ToUtf8(bytes); }

// An absent list prints as an empty array.
template <class T, class F>
Json array(const std::unique_ptr<TItemList<T>>& list, F&& item) {
    // A null list gives [], the same as an empty one, so the output does not show which it was.
    Json a = Json::array();
    if (list) {
        for (const T& x : *list) a.push_back(item(x));
    }
    return a;
}

Json valores(const std::unique_ptr<TValueList>& list) {
    return array(list, [](const TValueItem& v) {
        return Json{{"Numero", v.Numero}, {"Valor", v.Valor}};
    });
}

// Each restriction list nests its own restrictions, also printed through array, so a missing inner
// list also shows as [].
Json listas(const std::unique_ptr<TListaRestrList>& list) {
    return array(list, [](const TListaRestrItem& l) {
        return Json{
            {"Numero", l.Numero},
            {"Nombre", text(l.Nombre)},
            {"Restricciones", array(l.Restricciones, [](const TRestriccionItem& r) {
                 return Json{{"Numero", r.Numero}, {"Minimo", r.Minimo}, {"Maximo", r.Maximo}};
             })}};
    });
}

// References print as bare numbers, not objects: [3, 7].
Json refs(const std::unique_ptr<TReferenciaList>& list) {
    return array(list, [](const TReferenciaItem& r) { return Json(r.Numero); });
}

// Keys come out in the order they are assigned, because Json is ordered_json. The callback's
// dump(2) indents each level by two spaces.
Json modelToJson(const TRakImport& m) {
    Json j;
    j["Cabecera1"] = m.Cabecera1;
    j["Cabecera2"] = m.Cabecera2;
    j["Cabecera3"] = m.Cabecera3;
    j["Cabecera4"] = m.Cabecera4;
    j["CatActual"] = m.CatActual;
    j["NutPrecio"] = m.NutPrecio;
    j["NutMS"] = m.NutMS;
    j["Nutrientes"] = array(m.Nutrientes, [](const TNutrienteItem& n) {
        return Json{{"Nombre", text(n.Nombre)}, {"Unidad", text(n.Unidad)}, {"Numero", n.Numero}};
    });
    j["Insumos"] = array(m.Insumos, [](const TInsumoItem& i) {
        return Json{{"Nombre", text(i.Nombre)},
                    {"Redondeo", i.Redondeo},
                    {"Numero", i.Numero},
                    {"Valores", valores(i.Valores)}};
    });
    // Categories are the most deeply nested part: mixes with their values, two restriction lists
    // and two reference lists, each printed through the helpers above.
    j["Categorias"] = array(m.Categorias, [](const TCategoriaItem& c) {
        return Json{
            {"Numero", c.Numero},
            {"NutPrecio", c.NutPrecio},
            {"NutMS", c.NutMS},
            {"Nombre", text(c.Nombre)},
            {"TCO", c.TCO},
            {"Mezclas",
             array(c.Mezclas,
                   [](const TMezclaItem& x) {
                       return Json{{"Nombre", text(x.Nombre)}, {"Valores", valores(x.Valores)}};
                   })},
            {"ListasN", listas(c.ListasN)},
            {"ListasI", listas(c.ListasI)},
            {"RefsI", refs(c.RefsI)},
            {"RefsN", refs(c.RefsN)}};
    });
    return j;
}

std::unique_ptr<TRakImport> openSource(const std::filesystem::path& source) {
    // A directory is read as Quarmel data, through a TQuarmel held as a TRakImport. Anything else
    // is opened as a RAK file.
    if (platform::IsDirectory(source)) return std::make_unique<TQuarmel>(source);
    auto reader = std::make_unique<TRakImport>(source);
    // A RAK file that fails to open is reported with the reader's own error text, before Leer is
    // called. The directory branch makes no such check.
    if (reader->Error) throw vertek::Error(reader->OpenError());
    return reader;
}

}  // namespace

void addInspectCommand(CLI::App& app, Context& ctx) {
    auto* cmd = app.add_subcommand(
        "inspect", "Print the import model of a RAK file or a Quarmel directory as JSON");
    auto source = std::make_shared<std::string>();
    cmd->add_option("SOURCE", *source, "RAK file, or Quarmel data directory")->required();
    cmd->callback([&ctx, source] {
        auto reader = openSource(*source);
        // Leer fills the model, and modelToJson only reads it, so the order open, Leer, print must
        // be kept.
        reader->Leer();
        ctx.out << modelToJson(*reader).dump(2) << '\n';
    });
}

}  // namespace vertek::cli
