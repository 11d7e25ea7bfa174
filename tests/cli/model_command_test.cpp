/*
 * Runs the inspect command on a RAK file and on Quarmel data and parses its JSON output.
 * ordered_json keeps keys in the order they were printed, so the keys helper lets the tests check
 * field order as well as values. Read failures must exit 1 with the cause on stderr, and a wrong
 * argument count exits 2.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/CliTestUtil.h"
#include "support/QuarmelWriter.h"
#include "support/RakWriter.h"
#include "support/TempDir.h"

using vertek::test::runCli;
using Json = nlohmann::ordered_json;

namespace {

// Returns the keys in document order, which ordered_json keeps from parsing.
std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> k;
    for (const auto& [key, value] : object.items()) k.push_back(key);
    return k;
}

}  // namespace

TEST(InspectCommand, PrintsTheModelOfARakFile) {
    vertek::test::TempDir dir("vertek-inspect");
    vertek::test::RakContent content = vertek::test::SampleRak();
    // A third feed, "Sal", with values for nutrient numbers 1, 2 and 5, which the test reads back
    // at Insumos[2].
    vertek::test::AddInsumo(content.Insumos, "Sal", 0, 12, {{1, 0.7}, {2, 2.71828}, {5, 9e14}});
    const auto path = dir / "vacas.rak";
    vertek::test::WriteRak(content).Save(path);

    const auto r = runCli({"inspect", path.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Json j = Json::parse(r.out);

    // The top-level fields must come out in exactly this order.
    EXPECT_EQ(keys(j), (std::vector<std::string>{"Cabecera1", "Cabecera2", "Cabecera3", "Cabecera4",
                                                 "CatActual", "NutPrecio", "NutMS", "Nutrientes",
                                                 "Insumos", "Categorias"}));
    EXPECT_EQ(j["Cabecera1"], -2);
    EXPECT_EQ(j["Cabecera3"], -123456789);
    EXPECT_EQ(j["NutPrecio"], 1);
    EXPECT_EQ(j["Nutrientes"][2],
              (Json{{"Nombre", "Proteína bruta"}, {"Unidad", "% MS"}, {"Numero", 5}}));
    EXPECT_EQ(j["Insumos"][0]["Nombre"], "Maíz grano");  // decoded from Windows-1252
    EXPECT_EQ(keys(j["Insumos"][0]),
              (std::vector<std::string>{"Nombre", "Redondeo", "Numero", "Valores"}));

    // Reals read back to the same doubles.
    const Json& sal = j["Insumos"][2]["Valores"];
    // Exact double comparisons: the values written as 0.7 and 2.71828 come back as 0.6999 and
    // 2.7182, while 9e14 comes back unchanged.
    EXPECT_EQ(sal[0]["Valor"].get<double>(), 0.6999);
    EXPECT_EQ(sal[1]["Valor"].get<double>(), 2.7182);
    EXPECT_EQ(sal[2]["Valor"].get<double>(), 9e14);
    // The printed text holds 0.6999 with no further digits, the shortest form that reads back to
    // the same double.
    EXPECT_NE(r.out.find("\"Valor\": 0.6999\n"), std::string::npos);

    const Json& vacas = j["Categorias"][0];
    EXPECT_EQ(keys(vacas),
              (std::vector<std::string>{"Numero", "NutPrecio", "NutMS", "Nombre", "TCO", "Mezclas",
                                        "ListasN", "ListasI", "RefsI", "RefsN"}));
    EXPECT_EQ(vacas["Mezclas"][0]["Nombre"], "Mezcla mañana");
    EXPECT_EQ(vacas["Mezclas"][0]["Valores"][1], (Json{{"Numero", 11}, {"Valor", 3.0}}));
    EXPECT_EQ(vacas["ListasN"][0]["Nombre"], "NEnergía");
    EXPECT_EQ(vacas["ListasN"][0]["Restricciones"][0],
              (Json{{"Numero", 5}, {"Minimo", 16.0}, {"Maximo", 18.5}}));
    EXPECT_EQ(vacas["ListasI"][0]["Nombre"], "IForrajes");
    EXPECT_EQ(vacas["RefsI"], (Json{10, 11}));
    EXPECT_EQ(vacas["RefsN"], (Json{1, 2, 5}));
    // 17 characters: the brace, a newline, two spaces, the quoted key and ": ".
    EXPECT_EQ(r.out.substr(0, 17), "{\n  \"Cabecera1\": ");  // indented by 2
}

TEST(InspectCommand, ReadFailuresExitOneWithTheMessage) {
    vertek::test::TempDir dir("vertek-inspect");
    const auto missing = dir / "falta.rak";
    auto r = runCli({"inspect", missing.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(missing.string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;

    const auto broken = dir / "roto.rak";
    // One tag of the image is changed to a value the reader refuses; the error message must name
    // that tag.
    vertek::test::WriteRak(vertek::test::SampleRak()).SetTag("KResColI", 0, 1038).Save(broken);
    r = runCli({"inspect", broken.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Error al leer archivo RAK - KResColI"), std::string::npos) << r.err;

    // Both no argument and two arguments are usage errors.
    EXPECT_EQ(runCli({"inspect"}).exitCode, 2);
    EXPECT_EQ(runCli({"inspect", "a", "b"}).exitCode, 2);
}

// A directory argument is read as Quarmel data rather than as a RAK file.
TEST(InspectCommand, ADirectoryIsReadAsQuarmelData) {
    vertek::test::TempDir dir("vertek-inspect");
    // An empty directory has no NUTRIENT.DAT: the read fails naming it.
    auto r = runCli({"inspect", dir.path().string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("NUTRIENT.DAT"), std::string::npos) << r.err;

    vertek::test::QuarmelWriter q;
    q.addNutrient("PRICE", "$");
    q.addNutrient("DM", "%");
    // CORN gets values for nutrient numbers 2 and 3; the value for 3, 88.0, is read back at
    // Valores[1].
    q.addFeed("CORN", '2', {{2, 0.15}, {3, 88.0}});
    q.finish(dir.path());
    r = runCli({"inspect", dir.path().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Json j = Json::parse(r.out);
    // Quarmel data has no categories of its own; the reader supplies one under this name.
    EXPECT_EQ(j["Categorias"][0]["Nombre"], "Importado de Quarmel");
    EXPECT_EQ(j["Insumos"][0]["Nombre"], "CORN");
    EXPECT_EQ(j["Insumos"][0]["Valores"][1]["Valor"].get<double>(), 88.0);
}
