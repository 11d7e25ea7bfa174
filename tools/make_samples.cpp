// make_samples: regenerates the bundled sample data in examples/.
//
//   make_samples EXAMPLES_DIR
//
// writes EXAMPLES_DIR/lecheria.rak (a dairy database of the older single-file format) and
// EXAMPLES_DIR/quarmel/ (a Quarmel data directory of similar content). The output is fully
// determined by this program: values that vary between feeds come from a fixed-seed generator
// whose arithmetic does not depend on the standard library.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/Cp1252.h"
#include "readers/ImportModel.h"
#include "support/QuarmelWriter.h"
#include "support/RakWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace vertek;
using readers::TCategoriaItem;
using readers::TListaRestrList;

// Converts a UTF-8 literal to Windows-1252 as both formats store text, so every length limit below
// is counted in converted bytes, one per accented letter.
std::string W(const char* utf8) { return platform::utf8ToCp1252(utf8); }

// ---- nutrients ------------------------------------------------------------------------------

// Numbers as both formats use them: Quarmel numbers nutrients by position from 2, and 2 is the
// price, 3 the dry matter; the RAK file uses the same numbers.
// clang-format off
enum Nut : std::uint16_t {
    // Precio is 2 and each following name takes the next number, so Monensina is 41; kNutrientes
    // lists the same names in the same order, which keeps a nutrient's position when added to the
    // Quarmel writer in step with its enum value.
    Precio = 2, MS, PB, PDR, PNDR, PS, ENL, EM, NDT, FDN, FDA, FDNf, FDNe, Lignina, CNF, Almidon,
    Azucares, EE, Cenizas, Ca, P, Mg, K, Na, Cl, S, Zn, Cu, Mn, Fe, Se, Co, I, VitA, VitD, VitE,
    Lisina, Metionina, DCAD, Monensina
};
// clang-format on

struct NutDef {
    // The limits in these field comments are the ones Comprobar enforces after conversion with W.
    Nut numero;
    const char* nombre;       // RAK name (at most 25)
    const char* unidad;       // RAK unit (at most 12)
    const char* corto;        // Quarmel name (at most 10)
    const char* unidadCorta;  // Quarmel unit (at most 7)
};

// clang-format off
const NutDef kNutrientes[] = {
    {Precio, "Precio", "$/kg", "Precio", "$/kg"},
    {MS, "Materia seca", "%", "MS", "%"},
    {PB, "Proteína bruta", "% MS", "PB", "% MS"},
    {PDR, "Proteína degradable", "% PB", "PDR", "% PB"},
    {PNDR, "Proteína no degradable", "% PB", "PNDR", "% PB"},
    {PS, "Proteína soluble", "% PB", "PS", "% PB"},
    {ENL, "Energía neta lactancia", "Mcal/kg MS", "ENL", "Mcal/kg"},
    {EM, "Energía metabolizable", "Mcal/kg MS", "EM", "Mcal/kg"},
    {NDT, "Nutrientes digestibles", "% MS", "NDT", "% MS"},
    {FDN, "Fibra detergente neutro", "% MS", "FDN", "% MS"},
    {FDA, "Fibra detergente ácido", "% MS", "FDA", "% MS"},
    {FDNf, "FDN de forraje", "% MS", "FDNf", "% MS"},
    {FDNe, "FDN efectiva", "% MS", "FDNe", "% MS"},
    {Lignina, "Lignina", "% MS", "Lignina", "% MS"},
    {CNF, "Carbohidratos no fibrosos", "% MS", "CNF", "% MS"},
    {Almidon, "Almidón", "% MS", "Almidón", "% MS"},
    {Azucares, "Azúcares solubles", "% MS", "Azúcares", "% MS"},
    {EE, "Extracto etéreo", "% MS", "EE", "% MS"},
    {Cenizas, "Cenizas", "% MS", "Cenizas", "% MS"},
    {Ca, "Calcio", "% MS", "Ca", "% MS"},
    {P, "Fósforo", "% MS", "P", "% MS"},
    {Mg, "Magnesio", "% MS", "Mg", "% MS"},
    {K, "Potasio", "% MS", "K", "% MS"},
    {Na, "Sodio", "% MS", "Na", "% MS"},
    {Cl, "Cloro", "% MS", "Cl", "% MS"},
    {S, "Azufre", "% MS", "S", "% MS"},
    {Zn, "Zinc", "mg/kg MS", "Zn", "mg/kg"},
    {Cu, "Cobre", "mg/kg MS", "Cu", "mg/kg"},
    {Mn, "Manganeso", "mg/kg MS", "Mn", "mg/kg"},
    {Fe, "Hierro", "mg/kg MS", "Fe", "mg/kg"},
    {Se, "Selenio", "mg/kg MS", "Se", "mg/kg"},
    {Co, "Cobalto", "mg/kg MS", "Co", "mg/kg"},
    {I, "Iodo", "mg/kg MS", "I", "mg/kg"},
    {VitA, "Vitamina A", "kUI/kg MS", "Vit A", "kUI/kg"},
    {VitD, "Vitamina D", "kUI/kg MS", "Vit D", "kUI/kg"},
    {VitE, "Vitamina E", "UI/kg MS", "Vit E", "UI/kg"},
    {Lisina, "Lisina", "% PB", "Lisina", "% PB"},
    {Metionina, "Metionina", "% PB", "Metionina", "% PB"},
    {DCAD, "Diferencia catión-anión", "mEq/kg MS", "DCAD", "mEq/kg"},
    {Monensina, "Monensina", "mg/kg MS", "Monensina", "mg/kg"},
};
// clang-format on

// ---- feeds ----------------------------------------------------------------------------------

enum class Fam {
    // The family drives the derived defaults in Contenidos, the rounding code in RedondeoDe and
    // which feeds a category leaves out of its selections.
    Silo,
    Heno,
    Paja,
    Verde,
    Grano,
    SubEnergia,
    Proteico,
    Grasa,
    Mineral,
    Aditivo,
    Balanceado
};

// A feed's number is its 1-based position in Feeds(), used by Numero, the RAK ingredient records
// and Seleccionar, so inserting a row renumbers every later feed and shifts the random values they
// receive.
struct FeedDef {
    const char* nombre;  // at most 19 characters
    Fam fam;
    // Rows fill these fields positionally in the order given above Feeds, so swapping two columns
    // in a row changes the data without any error.
    double ms, pb, fdn, fda, enl, ee, alm, ca, p, precio;
    // Applied last in Contenidos, so they replace any derived value for the same nutrient.
    std::vector<std::pair<Nut, double>> extra;  // contents set explicitly (win over derived)
};

// Core values per feed: dry matter (%), crude protein, NDF, ADF, NEL (Mcal/kg), ether extract,
// starch, Ca, P (all on dry matter) and price ($/kg as fed).
const std::vector<FeedDef>& Feeds() {
    // clang-format off
    static const std::vector<FeedDef> feeds = {
        // Silages
        {"Silo de maíz", Fam::Silo, 33, 7.8, 44, 26, 1.52, 3.1, 30, 0.25, 0.22, 0.045, {}},
        {"Silo maíz 38% MS", Fam::Silo, 38, 7.4, 41, 24, 1.58, 3.2, 34, 0.22, 0.21, 0.052, {}},
        {"Silo maíz picado", Fam::Silo, 34, 8.0, 43, 25, 1.55, 3.0, 31, 0.24, 0.22, 0.05, {}},
        {"Silo de sorgo", Fam::Silo, 30, 7.5, 52, 32, 1.35, 2.6, 20, 0.32, 0.2, 0.038, {}},
        {"Silo sorgo dulce", Fam::Silo, 27, 6.8, 55, 34, 1.3, 2.4, 12, 0.3, 0.18, 0.035,
         {{Azucares, 9}}},
        {"Silo sorgo grano", Fam::Silo, 32, 8.2, 46, 28, 1.45, 2.8, 26, 0.3, 0.22, 0.042, {}},
        {"Silo de alfalfa", Fam::Silo, 38, 19.5, 44, 34, 1.28, 3.0, 2, 1.45, 0.3, 0.06, {}},
        {"Henolaje de alfalfa", Fam::Silo, 50, 20.0, 42, 32, 1.32, 2.9, 2, 1.5, 0.3, 0.075, {}},
        {"Silo de avena", Fam::Silo, 32, 11.5, 56, 36, 1.25, 3.2, 5, 0.35, 0.28, 0.04, {}},
        {"Silo de cebada", Fam::Silo, 35, 11.0, 52, 32, 1.32, 3.0, 12, 0.38, 0.3, 0.042, {}},
        {"Silo de trigo", Fam::Silo, 35, 11.8, 54, 34, 1.3, 3.0, 10, 0.35, 0.28, 0.042, {}},
        {"Silo de raigrás", Fam::Silo, 30, 14.0, 50, 32, 1.35, 3.5, 1, 0.5, 0.32, 0.045, {}},
        {"Silo de pradera", Fam::Silo, 35, 15.5, 48, 33, 1.32, 3.2, 1, 0.9, 0.3, 0.048, {}},
        {"Silo de moha", Fam::Silo, 30, 9.5, 62, 38, 1.15, 2.5, 2, 0.4, 0.25, 0.035, {}},
        // Hays and straws
        {"Heno de alfalfa", Fam::Heno, 88, 18.5, 45, 35, 1.25, 2.2, 2, 1.4, 0.26, 0.12, {}},
        {"Heno alfalfa 1ra", Fam::Heno, 89, 21.0, 40, 31, 1.36, 2.4, 2, 1.5, 0.28, 0.16, {}},
        {"Heno alfalfa 2da", Fam::Heno, 88, 16.5, 50, 38, 1.15, 2.0, 2, 1.3, 0.24, 0.1, {}},
        {"Heno de pradera", Fam::Heno, 87, 11.5, 60, 38, 1.1, 2.2, 1, 0.7, 0.24, 0.08, {}},
        {"Heno de moha", Fam::Heno, 88, 8.5, 66, 40, 1.0, 2.0, 1, 0.35, 0.2, 0.065, {}},
        {"Heno de avena", Fam::Heno, 88, 9.0, 62, 38, 1.08, 2.3, 4, 0.3, 0.22, 0.07, {}},
        {"Heno de raigrás", Fam::Heno, 87, 10.0, 60, 37, 1.1, 2.4, 1, 0.45, 0.26, 0.075, {}},
        {"Heno de cebadilla", Fam::Heno, 88, 10.5, 61, 38, 1.08, 2.2, 1, 0.5, 0.25, 0.07, {}},
        {"Rollo de alfalfa", Fam::Heno, 85, 17.0, 48, 37, 1.18, 2.1, 2, 1.35, 0.25, 0.09, {}},
        {"Rollo de pradera", Fam::Heno, 85, 10.0, 63, 40, 1.02, 2.0, 1, 0.65, 0.22, 0.06, {}},
        {"Paja de trigo", Fam::Paja, 90, 3.5, 80, 52, 0.75, 1.5, 0, 0.25, 0.08, 0.03, {}},
        {"Paja de cebada", Fam::Paja, 90, 4.0, 78, 50, 0.8, 1.6, 0, 0.3, 0.09, 0.03, {}},
        {"Rastrojo de maíz", Fam::Paja, 85, 5.5, 72, 44, 0.95, 1.3, 3, 0.35, 0.12, 0.025, {}},
        {"Rastrojo de sorgo", Fam::Paja, 85, 5.0, 70, 45, 0.9, 1.5, 3, 0.4, 0.12, 0.025, {}},
        // Green pasture
        {"Alfalfa verde", Fam::Verde, 22, 22.0, 40, 30, 1.4, 3.0, 1, 1.5, 0.3, 0.02, {}},
        {"Alfalfa en botón", Fam::Verde, 20, 24.5, 36, 27, 1.48, 3.2, 1, 1.6, 0.32, 0.022, {}},
        {"Avena verde", Fam::Verde, 17, 20.0, 45, 26, 1.55, 4.0, 1, 0.4, 0.35, 0.018, {}},
        {"Raigrás anual", Fam::Verde, 16, 21.0, 44, 25, 1.58, 4.2, 1, 0.55, 0.38, 0.018, {}},
        {"Cebadilla verde", Fam::Verde, 18, 19.0, 50, 28, 1.45, 3.8, 1, 0.5, 0.35, 0.017, {}},
        {"Festuca verde", Fam::Verde, 22, 16.0, 55, 30, 1.35, 3.5, 1, 0.45, 0.3, 0.016, {}},
        {"Trébol blanco", Fam::Verde, 16, 25.0, 30, 22, 1.62, 3.8, 1, 1.3, 0.36, 0.02, {}},
        {"Pradera mixta", Fam::Verde, 20, 19.0, 46, 28, 1.45, 3.6, 1, 0.8, 0.32, 0.017, {}},
        {"Verdeo de invierno", Fam::Verde, 17, 21.5, 44, 25, 1.56, 4.0, 1, 0.45, 0.36, 0.018, {}},
        {"Sorgo forrajero", Fam::Verde, 22, 12.0, 58, 34, 1.3, 2.8, 2, 0.45, 0.25, 0.014, {}},
        {"Moha verde", Fam::Verde, 24, 12.5, 60, 35, 1.25, 2.6, 2, 0.4, 0.26, 0.013, {}},
        {"Maíz verde", Fam::Verde, 25, 9.0, 48, 28, 1.5, 2.8, 18, 0.28, 0.22, 0.02, {}},
        // Grains
        {"Maíz grano", Fam::Grano, 87, 8.5, 9.5, 3.2, 2.0, 4.0, 70, 0.03, 0.28, 0.17, {}},
        {"Maíz grano molido", Fam::Grano, 87, 8.5, 9.5, 3.2, 2.03, 4.0, 70, 0.03, 0.28, 0.18, {}},
        {"Maíz partido", Fam::Grano, 87, 8.4, 9.8, 3.3, 1.98, 3.9, 69, 0.03, 0.28, 0.175, {}},
        {"Maíz rolado vapor", Fam::Grano, 85, 8.5, 9.5, 3.3, 2.15, 3.8, 71, 0.03, 0.28, 0.2, {}},
        {"Maíz húmedo", Fam::Grano, 70, 8.8, 10.0, 3.5, 2.1, 3.9, 68, 0.03, 0.29, 0.14, {}},
        {"Sorgo grano", Fam::Grano, 88, 9.5, 12.0, 6.0, 1.85, 3.0, 68, 0.04, 0.32, 0.14, {}},
        {"Sorgo molido", Fam::Grano, 88, 9.5, 12.0, 6.0, 1.9, 3.0, 68, 0.04, 0.32, 0.15, {}},
        {"Sorgo húmedo", Fam::Grano, 70, 9.8, 12.5, 6.2, 1.95, 3.0, 66, 0.04, 0.32, 0.12, {}},
        {"Cebada grano", Fam::Grano, 88, 12.0, 20.0, 7.0, 1.9, 2.2, 58, 0.06, 0.38, 0.16, {}},
        {"Cebada cervecera", Fam::Grano, 88, 11.0, 19.0, 6.5, 1.92, 2.1, 60, 0.06, 0.36, 0.17, {}},
        {"Trigo grano", Fam::Grano, 88, 13.5, 12.5, 4.0, 2.0, 2.0, 65, 0.05, 0.4, 0.18, {}},
        {"Avena grano", Fam::Grano, 89, 12.5, 30.0, 15.0, 1.65, 5.0, 44, 0.1, 0.38, 0.15, {}},
        {"Centeno grano", Fam::Grano, 88, 12.0, 19.0, 8.0, 1.85, 1.8, 56, 0.07, 0.36, 0.14, {}},
        {"Triticale grano", Fam::Grano, 88, 13.0, 15.0, 5.0, 1.92, 1.8, 62, 0.06, 0.38, 0.15, {}},
        {"Arroz partido", Fam::Grano, 88, 8.0, 2.5, 1.2, 2.05, 1.0, 78, 0.03, 0.15, 0.16, {}},
        // Energy by-products
        {"Afrechillo de trigo", Fam::SubEnergia, 89, 17.0, 42, 13, 1.6, 4.2, 24, 0.13, 1.1, 0.11, {}},
        {"Afrechillo de arroz", Fam::SubEnergia, 90, 14.0, 26, 12, 1.75, 15.0, 25, 0.1, 1.6, 0.1, {}},
        {"Gluten feed húmedo", Fam::SubEnergia, 45, 22.0, 36, 11, 1.75, 3.5, 15, 0.1, 0.9, 0.06, {}},
        {"Gluten feed seco", Fam::SubEnergia, 89, 22.5, 38, 12, 1.72, 3.2, 16, 0.1, 0.95, 0.14, {}},
        {"Hominy feed", Fam::SubEnergia, 89, 11.0, 22, 7, 1.95, 7.0, 50, 0.05, 0.55, 0.13, {}},
        {"Pulpa de citrus", Fam::SubEnergia, 88, 7.0, 24, 21, 1.72, 3.5, 1, 1.8, 0.12, 0.12,
         {{Azucares, 22}}},
        {"Pulpa de remolacha", Fam::SubEnergia, 89, 9.5, 45, 24, 1.7, 1.0, 1, 0.9, 0.09, 0.13,
         {{Azucares, 8}}},
        {"Cáscara de soja", Fam::SubEnergia, 90, 12.0, 64, 46, 1.55, 2.5, 2, 0.55, 0.17, 0.09, {}},
        {"Cascarilla de avena", Fam::SubEnergia, 92, 4.0, 76, 40, 0.85, 1.5, 4, 0.15, 0.1, 0.03, {}},
        {"Melaza de caña", Fam::SubEnergia, 75, 5.5, 0.5, 0.2, 1.75, 0.2, 0, 0.9, 0.08, 0.12,
         {{Azucares, 62}, {K, 4.5}}},
        {"Vinaza", Fam::SubEnergia, 65, 20.0, 0.5, 0.2, 1.3, 0.2, 0, 0.6, 0.3, 0.05,
         {{K, 8.0}}},
        {"Papa de descarte", Fam::SubEnergia, 20, 10.0, 8.0, 4.0, 1.85, 0.4, 65, 0.05, 0.25, 0.01,
         {}},
        {"Pan de descarte", Fam::SubEnergia, 68, 13.0, 5.0, 1.5, 2.0, 3.0, 62, 0.1, 0.2, 0.05, {}},
        {"Galleta de descarte", Fam::SubEnergia, 90, 9.5, 4.0, 1.5, 2.25, 14.0, 50, 0.12, 0.2, 0.1,
         {{Azucares, 15}}},
        {"Glicerina cruda", Fam::SubEnergia, 85, 0.5, 0.0, 0.0, 1.95, 0.5, 0, 0.01, 0.01, 0.15,
         {{Na, 1.5}}},
        {"Suero de queso", Fam::SubEnergia, 6, 13.0, 0.0, 0.0, 1.9, 1.0, 0, 0.9, 0.8, 0.003,
         {{Azucares, 70}}},
        {"Permeato de suero", Fam::SubEnergia, 95, 3.5, 0.0, 0.0, 1.85, 0.5, 0, 0.6, 0.65, 0.18,
         {{Azucares, 80}}},
        // Protein feeds
        {"Harina de soja 44", Fam::Proteico, 89, 49.0, 15, 9, 2.0, 1.8, 2, 0.35, 0.7, 0.33,
         {{Lisina, 6.3}, {Metionina, 1.4}}},
        {"Harina de soja 48", Fam::Proteico, 89, 53.5, 9, 6, 2.08, 1.6, 2, 0.33, 0.72, 0.36,
         {{Lisina, 6.3}, {Metionina, 1.4}}},
        {"Poroto de soja", Fam::Proteico, 90, 39.0, 20, 13, 2.2, 19.5, 2, 0.27, 0.6, 0.3,
         {{Lisina, 6.2}, {Metionina, 1.4}}},
        {"Soja desactivada", Fam::Proteico, 90, 39.5, 20, 12, 2.3, 19.0, 2, 0.27, 0.6, 0.32,
         {{Lisina, 6.1}, {Metionina, 1.4}}},
        {"Expeller de soja", Fam::Proteico, 90, 46.0, 20, 11, 2.1, 7.5, 2, 0.3, 0.68, 0.3,
         {{Lisina, 6.1}, {Metionina, 1.4}}},
        {"Soja extrusada", Fam::Proteico, 91, 40.0, 18, 11, 2.35, 19.0, 2, 0.27, 0.6, 0.34,
         {{Lisina, 6.1}, {Metionina, 1.4}}},
        {"Expeller de girasol", Fam::Proteico, 90, 32.0, 42, 30, 1.55, 9.0, 1, 0.4, 1.0, 0.18,
         {{Lisina, 3.5}, {Metionina, 2.2}}},
        {"Harina de girasol", Fam::Proteico, 90, 36.0, 40, 29, 1.45, 2.0, 1, 0.42, 1.05, 0.17,
         {{Lisina, 3.5}, {Metionina, 2.2}}},
        {"Pellet de girasol", Fam::Proteico, 90, 34.0, 41, 30, 1.45, 2.2, 1, 0.4, 1.0, 0.17,
         {{Lisina, 3.5}, {Metionina, 2.2}}},
        {"Expeller de colza", Fam::Proteico, 90, 38.0, 28, 18, 1.75, 10.0, 2, 0.7, 1.1, 0.22,
         {{Lisina, 5.5}, {Metionina, 1.9}}},
        {"Harina de colza", Fam::Proteico, 90, 40.0, 30, 20, 1.6, 3.5, 2, 0.75, 1.15, 0.21,
         {{Lisina, 5.5}, {Metionina, 1.9}}},
        {"Expeller de algodón", Fam::Proteico, 91, 40.0, 30, 20, 1.7, 6.5, 1, 0.2, 1.1, 0.2,
         {{Lisina, 4.1}, {Metionina, 1.6}}},
        {"Semilla de algodón", Fam::Proteico, 90, 23.0, 48, 38, 2.0, 19.5, 1, 0.17, 0.6, 0.2,
         {{Lisina, 4.3}, {Metionina, 1.6}}},
        {"Harina de maní", Fam::Proteico, 91, 50.0, 16, 10, 1.9, 1.5, 4, 0.2, 0.65, 0.28,
         {{Lisina, 3.4}, {Metionina, 1.1}}},
        {"Expeller de lino", Fam::Proteico, 90, 34.0, 27, 16, 1.85, 8.0, 3, 0.4, 0.85, 0.22,
         {{Lisina, 3.8}, {Metionina, 1.8}}},
        {"Gluten meal 60", Fam::Proteico, 90, 66.0, 8, 5, 2.05, 2.5, 15, 0.06, 0.6, 0.45,
         {{Lisina, 1.7}, {Metionina, 2.4}}},
        {"Burlanda húmeda", Fam::Proteico, 33, 30.0, 38, 17, 2.05, 10.0, 5, 0.06, 0.85, 0.06,
         {{Lisina, 2.8}, {Metionina, 2.0}, {S, 0.6}}},
        {"Burlanda seca DDGS", Fam::Proteico, 90, 29.5, 36, 16, 2.05, 10.5, 5, 0.06, 0.85, 0.2,
         {{Lisina, 2.7}, {Metionina, 2.0}, {S, 0.6}}},
        {"Burlanda de sorgo", Fam::Proteico, 35, 32.0, 40, 20, 1.85, 9.0, 5, 0.08, 0.8, 0.055,
         {{Lisina, 2.4}, {Metionina, 1.8}, {S, 0.55}}},
        {"Malta húmeda", Fam::Proteico, 25, 26.0, 48, 22, 1.6, 8.0, 5, 0.3, 0.6, 0.03,
         {{Lisina, 3.8}, {Metionina, 1.7}}},
        {"Bagazo cervecería", Fam::Proteico, 23, 25.0, 50, 24, 1.55, 8.5, 4, 0.3, 0.58, 0.025,
         {{Lisina, 3.8}, {Metionina, 1.7}}},
        {"Levadura de cerveza", Fam::Proteico, 92, 45.0, 3, 2, 1.9, 1.5, 5, 0.15, 1.4, 0.35,
         {{Lisina, 7.0}, {Metionina, 1.6}}},
        {"Harina de pescado", Fam::Proteico, 92, 68.0, 1, 1, 1.85, 9.0, 0, 5.5, 3.2, 0.9,
         {{Lisina, 7.6}, {Metionina, 2.8}}},
        {"Harina de carne", Fam::Proteico, 94, 55.0, 1, 1, 1.6, 11.0, 0, 9.5, 4.8, 0.35,
         {{Lisina, 5.2}, {Metionina, 1.4}}},
        {"Harina de plumas", Fam::Proteico, 93, 85.0, 1, 1, 1.6, 5.0, 0, 0.4, 0.6, 0.4,
         {{Lisina, 2.3}, {Metionina, 0.7}}},
        {"Harina de sangre", Fam::Proteico, 92, 92.0, 1, 1, 1.55, 1.5, 0, 0.3, 0.3, 0.6,
         {{Lisina, 9.0}, {Metionina, 1.2}}},
        {"Urea", Fam::Proteico, 99, 287.0, 0, 0, 0, 0, 0, 0, 0, 0.55, {{PDR, 100}, {PS, 100}}},
        {"Urea protegida", Fam::Proteico, 98, 256.0, 0, 0, 0, 3.0, 0, 0, 0, 1.1,
         {{PDR, 100}, {PS, 10}}},
        {"Soja bypass", Fam::Proteico, 90, 49.0, 18, 10, 2.0, 2.5, 2, 0.35, 0.7, 0.45,
         {{PDR, 35}, {Lisina, 6.2}, {Metionina, 1.4}}},
        {"Arvejas", Fam::Proteico, 89, 24.5, 14, 8, 1.95, 1.5, 45, 0.12, 0.45, 0.2,
         {{Lisina, 7.2}, {Metionina, 1.0}}},
        {"Lupino", Fam::Proteico, 90, 35.0, 25, 20, 1.95, 6.0, 2, 0.25, 0.4, 0.22,
         {{Lisina, 4.8}, {Metionina, 0.7}}},
        {"Haba", Fam::Proteico, 88, 29.0, 16, 11, 1.9, 1.5, 40, 0.15, 0.55, 0.2,
         {{Lisina, 6.3}, {Metionina, 0.8}}},
        // Fats
        {"Grasa bypass", Fam::Grasa, 98, 0.0, 0, 0, 5.8, 99.0, 0, 0.0, 0.0, 1.4, {}},
        {"Jabón de calcio", Fam::Grasa, 96, 0.0, 0, 0, 5.3, 84.0, 0, 9.0, 0.0, 1.2, {}},
        {"Sebo vacuno", Fam::Grasa, 99, 0.0, 0, 0, 5.5, 99.0, 0, 0.0, 0.0, 0.9, {}},
        {"Aceite de soja", Fam::Grasa, 99, 0.0, 0, 0, 5.8, 99.5, 0, 0.0, 0.0, 1.3, {}},
        {"Semilla de girasol", Fam::Grasa, 92, 17.0, 38, 28, 2.6, 40.0, 1, 0.2, 0.55, 0.3, {}},
        {"Semilla de lino", Fam::Grasa, 92, 22.0, 28, 17, 2.7, 37.0, 2, 0.25, 0.6, 0.45, {}},
        // Minerals
        {"Carbonato de calcio", Fam::Mineral, 99, 0, 0, 0, 0, 0, 0, 38.0, 0.02, 0.06, {}},
        {"Conchilla", Fam::Mineral, 99, 0, 0, 0, 0, 0, 0, 36.0, 0.05, 0.05, {}},
        {"Fosfato bicálcico", Fam::Mineral, 97, 0, 0, 0, 0, 0, 0, 23.0, 18.0, 0.75, {}},
        {"Fosfato monocálcico", Fam::Mineral, 97, 0, 0, 0, 0, 0, 0, 16.0, 22.0, 0.85, {}},
        {"Harina de hueso", Fam::Mineral, 95, 12.0, 0, 0, 0, 1.0, 0, 29.0, 13.5, 0.45, {}},
        {"Sal común", Fam::Mineral, 99.5, 0, 0, 0, 0, 0, 0, 0.1, 0, 0.08, {{Na, 39.0}, {Cl, 60.0}}},
        {"Bicarbonato sodio", Fam::Mineral, 99.5, 0, 0, 0, 0, 0, 0, 0, 0, 0.45, {{Na, 27.0}}},
        {"Óxido de magnesio", Fam::Mineral, 98, 0, 0, 0, 0, 0, 0, 2.0, 0, 0.6, {{Mg, 54.0}}},
        {"Sulfato de magnesio", Fam::Mineral, 98, 0, 0, 0, 0, 0, 0, 0, 0, 0.5, {{Mg, 9.8}, {S, 13.0}}},
        {"Cloruro de amonio", Fam::Mineral, 99, 163.0, 0, 0, 0, 0, 0, 0, 0, 0.7,
         {{Cl, 66.0}, {PDR, 100}, {PS, 100}}},
        {"Cloruro de calcio", Fam::Mineral, 96, 0, 0, 0, 0, 0, 0, 27.0, 0, 0.65, {{Cl, 48.0}}},
        {"Sulfato de calcio", Fam::Mineral, 97, 0, 0, 0, 0, 0, 0, 23.0, 0, 0.3, {{S, 18.0}}},
        {"Cloruro de potasio", Fam::Mineral, 99, 0, 0, 0, 0, 0, 0, 0.05, 0, 0.5,
         {{K, 50.0}, {Cl, 47.0}}},
        {"Carbonato potasio", Fam::Mineral, 99, 0, 0, 0, 0, 0, 0, 0, 0, 1.2, {{K, 56.0}}},
        {"Azufre elemental", Fam::Mineral, 99, 0, 0, 0, 0, 0, 0, 0, 0, 0.6, {{S, 99.0}}},
        {"Sulfato de zinc", Fam::Mineral, 98, 0, 0, 0, 0, 0, 0, 0, 0, 2.1,
         {{Zn, 36000}, {S, 17.5}}},
        {"Sulfato de cobre", Fam::Mineral, 98, 0, 0, 0, 0, 0, 0, 0, 0, 3.2,
         {{Cu, 25000}, {S, 12.5}}},
        {"Sulfato manganeso", Fam::Mineral, 98, 0, 0, 0, 0, 0, 0, 0, 0, 2.4,
         {{Mn, 31000}, {S, 18.5}}},
        {"Selenito de sodio", Fam::Mineral, 99, 0, 0, 0, 0, 0, 0, 0, 0, 35.0,
         {{Se, 4500}, {Na, 26.0}}},
        {"Yoduro de potasio", Fam::Mineral, 99, 0, 0, 0, 0, 0, 0, 0, 0, 40.0,
         {{I, 7600}, {K, 23.0}}},
        {"Sulfato de cobalto", Fam::Mineral, 98, 0, 0, 0, 0, 0, 0, 0, 0, 18.0,
         {{Co, 2100}, {S, 11.5}}},
        {"Zeolita", Fam::Mineral, 95, 0, 0, 0, 0, 0, 0, 2.5, 0, 0.25, {{K, 2.5}, {Na, 1.0}}},
        {"Bentonita", Fam::Mineral, 92, 0, 0, 0, 0, 0, 0, 1.5, 0, 0.2, {{Na, 2.0}, {Mg, 1.5}}},
        // Premixes and additives
        {"Núcleo ordeñe", Fam::Aditivo, 97, 8.0, 0, 0, 0, 2.0, 0, 18.0, 4.5, 1.1,
         {{Mg, 4.5}, {Na, 6.0}, {Cl, 8.0}, {Zn, 2500}, {Cu, 800}, {Mn, 1800}, {Se, 12},
          {Co, 10}, {I, 30}, {VitA, 450}, {VitD, 100}, {VitE, 2500}}},
        {"Núcleo vaca seca", Fam::Aditivo, 97, 6.0, 0, 0, 0, 2.0, 0, 5.0, 5.0, 1.3,
         {{Mg, 8.0}, {Cl, 12.0}, {S, 4.0}, {Zn, 3000}, {Cu, 900}, {Mn, 2000}, {Se, 15},
          {Co, 12}, {I, 35}, {VitA, 600}, {VitD, 150}, {VitE, 6000}}},
        {"Núcleo vaquillona", Fam::Aditivo, 97, 5.0, 0, 0, 0, 2.0, 0, 14.0, 6.0, 0.95,
         {{Mg, 3.5}, {Na, 7.0}, {Cl, 10.0}, {Zn, 2000}, {Cu, 600}, {Mn, 1500}, {Se, 10},
          {Co, 8}, {I, 25}, {VitA, 350}, {VitD, 80}, {VitE, 1500}}},
        {"Premix vitamínico", Fam::Aditivo, 96, 0, 0, 0, 0, 0, 0, 10.0, 0, 6.5,
         {{VitA, 8000}, {VitD, 2000}, {VitE, 40000}}},
        {"Premezcla mineral", Fam::Aditivo, 98, 0, 0, 0, 0, 0, 0, 15.0, 3.0, 2.5,
         {{Mg, 5.0}, {Zn, 9000}, {Cu, 2500}, {Mn, 6000}, {Fe, 3000}, {Se, 40}, {Co, 30},
          {I, 100}}},
        {"Sales aniónicas", Fam::Aditivo, 97, 22.0, 0, 0, 0, 0, 0, 9.0, 0, 1.1,
         {{Cl, 25.0}, {S, 8.0}, {Mg, 5.0}}},
        {"Levadura viva", Fam::Aditivo, 93, 40.0, 3, 2, 1.8, 1.5, 0, 0.1, 1.3, 12.0, {}},
        {"Monensina 20%", Fam::Aditivo, 95, 0, 0, 0, 0, 0, 0, 0, 0, 25.0, {{Monensina, 200000}}},
        {"Metionina protegida", Fam::Aditivo, 98, 56.0, 0, 0, 0, 8.0, 0, 0, 0, 9.0,
         {{Metionina, 90}, {PDR, 10}}},
        {"Lisina protegida", Fam::Aditivo, 98, 40.0, 0, 0, 0, 20.0, 0, 0, 0, 6.5,
         {{Lisina, 80}, {PDR, 10}}},
        {"Niacina", Fam::Aditivo, 99, 0, 0, 0, 0, 0, 0, 0, 0, 8.0, {}},
        {"Colina protegida", Fam::Aditivo, 98, 0, 0, 0, 0, 30.0, 0, 0, 0, 4.5, {}},
        {"Propilenglicol", Fam::Aditivo, 99, 0, 0, 0, 2.1, 0, 0, 0, 0, 1.6, {}},
        {"Buffer comercial", Fam::Aditivo, 99, 0, 0, 0, 0, 0, 0, 8.0, 0, 0.6,
         {{Na, 20.0}, {Mg, 6.0}}},
        // Compound feeds
        {"Balanceado 16% PB", Fam::Balanceado, 89, 18.0, 20, 9, 1.8, 3.5, 38, 0.9, 0.55, 0.2, {}},
        {"Balanceado 18% PB", Fam::Balanceado, 89, 20.2, 19, 9, 1.82, 3.5, 35, 0.95, 0.58, 0.22, {}},
        {"Balanceado terneras", Fam::Balanceado, 89, 20.0, 16, 7, 1.88, 3.5, 38, 1.0, 0.6, 0.26,
         {{VitA, 15}, {VitE, 80}}},
    };
    // clang-format on
    return feeds;
}

// A tiny deterministic generator: mt19937 is specified exactly by the standard, the scaling
// below is ours (the library's distributions may differ between implementations).
class Azar {
public:
    // Seeding std::mt19937 fixes its output sequence exactly, so every run draws the same numbers
    // as long as the calls happen in the same order.
    explicit Azar(std::uint32_t seed) : gen_(seed) {}
    // A value in [a, b).
    double Entre(double a, double b) { return a + (b - a) * (gen_() / 4294967296.0); }
    // `v` varied by up to +-fraction, rounded to `decimals`.
    double Variar(double v, double fraction, int decimals) {
        // Entre divides the 32-bit output by 2^32, giving [0, 1); Variar(65, 0.08, 1) therefore
        // multiplies 65 by a factor in [0.92, 1.08), landing in [59.8, 70.2) before rounding to
        // one decimal.
        return Redondear(v * Entre(1 - fraction, 1 + fraction), decimals);
    }
    // Static, so Contenidos can round derived values without consuming a draw.
    static double Redondear(double v, int decimals) {
        // Rounds half away from zero at the given decimals: Redondear(2.43243, 2) computes
        // round(243.243) / 100 = 2.43.
        const double scale = std::pow(10.0, decimals);
        return std::round(v * scale) / scale;
    }

private:
    // One generator is shared across all feeds, so each feed's drawn values depend on every draw
    // made before it.
    std::mt19937 gen_;
};

// Silo, Heno, Paja and Verde are the forage families; many defaults below pick a forage value or a
// non-forage one.
bool EsForraje(Fam f) {
    return f == Fam::Silo || f == Fam::Heno || f == Fam::Paja || f == Fam::Verde;
}

// Every content of a feed, by nutrient number.
std::map<int, double> Contenidos(const FeedDef& f, Azar& azar) {
    // std::map keeps contents sorted by nutrient number, which fixes the order in which values are
    // written in both samples.
    std::map<int, double> v;
    const auto r2 = [](double x) { return Azar::Redondear(x, 2); };
    v[Precio] = Azar::Redondear(f.precio, 3);
    v[MS] = f.ms;
    // Minerals, and additives with neither protein nor ether extract, count as non-organic and get
    // none of the ash, sugar and mineral defaults below.
    const bool organico =
        f.fam != Fam::Mineral && !(f.fam == Fam::Aditivo && f.pb == 0 && f.ee == 0);
    // Protein fractions are set only for feeds with crude protein; PNDR is the remainder of PDR to
    // 100, so a PDR of 61.3 gives PNDR 38.7.
    if (f.pb > 0) {
        v[PB] = f.pb;
        // 65 is the centre for families without a case (SubEnergia, Grasa, Mineral, Aditivo,
        // Balanceado); the switch only picks the centre, which Variar then moves by up to 8%.
        double pdr = 65;
        switch (f.fam) {
            case Fam::Silo:
                pdr = 75;
                break;
            case Fam::Verde:
                pdr = 80;
                break;
            case Fam::Heno:
            case Fam::Paja:
                pdr = 68;
                break;
            case Fam::Grano:
                pdr = 52;
                break;
            case Fam::Proteico:
                pdr = 62;
                break;
            default:
                break;
        }
        // Each Variar call consumes a draw, so adding, removing or reordering a call changes every
        // later value for this and all following feeds, in both samples.
        pdr = azar.Variar(pdr, 0.08, 1);
        v[PDR] = pdr;
        v[PNDR] = r2(100 - pdr);
        v[PS] = azar.Variar(f.fam == Fam::Silo ? 50 : f.fam == Fam::Verde ? 35 : 22, 0.15, 1);
    }
    if (f.enl > 0) {
        v[ENL] = f.enl;
        // Energy values derive from ENL: for Silo de maíz, ENL 1.52 gives EM (1.52 + 0.19) / 0.703
        // = 2.4324, rounded to 2.43, and NDT (1.52 + 0.12) / 0.0245 = 66.94.
        v[EM] = r2((f.enl + 0.19) / 0.703);
        v[NDT] = r2((f.enl + 0.12) / 0.0245);
    }
    if (f.fdn > 0) {
        v[FDN] = f.fdn;
        v[FDA] = f.fda;
        v[Lignina] = azar.Variar(f.fda * (EsForraje(f.fam) ? 0.18 : 0.12), 0.1, 2);
        // FDNe is a share of FDN chosen by family, so Heno de alfalfa gives 45 × 0.95 = 42.75;
        // FDNf is set, equal to FDN, only for forage families.
        const double efectiva = f.fam == Fam::Paja || f.fam == Fam::Heno ? 0.95
                                : EsForraje(f.fam)                       ? 0.82
                                : f.fam == Fam::Grano                    ? 0.35
                                                                         : 0.3;
        v[FDNe] = r2(f.fdn * efectiva);
        if (EsForraje(f.fam)) v[FDNf] = f.fdn;
    }
    // Starch, ether extract, Ca and P are set only when positive, so a feed listing 0 for them
    // simply lacks that nutrient.
    if (f.alm > 0) v[Almidon] = f.alm;
    if (organico) {
        // Organic feeds receive drawn sugars, ash and the macro and trace minerals, centred on
        // forage or non-forage values and rounded to each nutrient's decimals; the draws run in
        // this fixed order.
        v[Azucares] = azar.Variar(EsForraje(f.fam) ? 4 : 3, 0.3, 1);
        // Ash centres on 9 for forages, 1 for fats and 5.5 for the rest, and the drawn value also
        // enters the CNF balance below.
        double cenizas = EsForraje(f.fam) ? 9 : f.fam == Fam::Grasa ? 1 : 5.5;
        cenizas = azar.Variar(cenizas, 0.15, 1);
        v[Cenizas] = cenizas;
        // CNF is what remains of 100 after protein, NDF, ether extract and ash, kept only when
        // positive and with protein under 100; Maíz grano with ash near 5.5 gives about 100 − 8.5
        // − 9.5 − 4.0 − 5.5 = 72.5.
        const double cnf = 100 - f.pb - f.fdn - f.ee - cenizas;
        if (cnf > 0 && f.pb < 100) v[CNF] = r2(cnf);
        v[Mg] = azar.Variar(EsForraje(f.fam) ? 0.25 : 0.15, 0.2, 2);
        v[K] = azar.Variar(f.fam == Fam::Verde ? 3.0 : EsForraje(f.fam) ? 1.8 : 0.8, 0.2, 2);
        v[Na] = azar.Variar(0.05, 0.4, 3);
        v[Cl] = azar.Variar(EsForraje(f.fam) ? 0.45 : 0.12, 0.3, 2);
        v[S] = azar.Variar(EsForraje(f.fam) ? 0.22 : 0.2, 0.2, 2);
        v[Zn] = azar.Variar(EsForraje(f.fam) ? 28 : 35, 0.25, 0);
        v[Cu] = azar.Variar(EsForraje(f.fam) ? 8 : 6, 0.25, 0);
        v[Mn] = azar.Variar(EsForraje(f.fam) ? 40 : 20, 0.3, 0);
        v[Fe] = azar.Variar(EsForraje(f.fam) ? 250 : 90, 0.3, 0);
    }
    if (f.ee > 0) v[EE] = f.ee;
    if (f.ca > 0) v[Ca] = f.ca;
    if (f.p > 0) v[P] = f.p;
    // Every Proteico row in the table overrides both defaults through extra, so 5.0 and 1.5 apply
    // only to rows added without them.
    if (f.fam == Fam::Proteico && f.pb < 100) {
        v.emplace(Lisina, 5.0);
        v.emplace(Metionina, 1.5);
    }
    // Explicit contents go in last and overwrite derived ones, e.g. Sal común's Na 39 and Cl 60.
    for (const auto& [n, x] : f.extra) v[n] = x;
    // DCAD is computed only when Na, K, Cl or S is present, and after extra so it uses explicit
    // values: for Sal común, 10 × (39 / 0.023 − 60 / 0.0355) = 10 × 5.511, rounded to 55.
    if (v.count(Na) || v.count(K) || v.count(Cl) || v.count(S)) {
        // g reads a missing nutrient as 0 without inserting it, which v[n] alone would do.
        const auto g = [&v](Nut n) { return v.count(n) ? v[n] : 0.0; };
        // Dietary cation-anion difference, mEq/kg: (Na + K) - (Cl + S), contents in % of DM.
        v[DCAD] = std::round(10 * (g(Na) / 0.023 + g(K) / 0.039 - g(Cl) / 0.0355 - g(S) / 0.016));
    }
    // The map may hold nutrients with value 0; the RAK sample drops them and the Quarmel sample
    // keeps only positive values.
    return v;
}

// Returns the 1-based position of the feed whose UTF-8 name matches exactly, the same number its
// RAK record carries; a misspelt name throws rather than yielding 0.
int Numero(const char* utf8) {
    const auto& feeds = Feeds();
    for (std::size_t i = 0; i < feeds.size(); ++i) {
        if (std::string(feeds[i].nombre) == utf8) return static_cast<int>(i) + 1;
    }
    throw std::runtime_error(std::string("unknown feed ") + utf8);
}

// The rounding code stored with each feed, chosen by family; the RAK sample stores it as one byte
// and the Quarmel sample passes it through CodigoDeRedondeo.
std::int8_t RedondeoDe(Fam f) {
    switch (f) {
        case Fam::Silo:
        case Fam::Verde:
            return 2;  // forages handled by the whole kilo
        case Fam::Heno:
        case Fam::Paja:
            return 1;
        // Minerals and additives get -3, fats -2, and grains, by-products, protein and compound
        // feeds -1 through the default.
        case Fam::Mineral:
        case Fam::Aditivo:
            return -3;
        case Fam::Grasa:
            return -2;
        default:
            return -1;
    }
}

// ---- categories -----------------------------------------------------------------------------

struct Limite {
    // numero is a nutrient number in nutrient lists and a feed number in ingredient lists.
    int numero;
    double minimo, maximo;  // maximo 0: no upper limit
};

// Creates one restriction list with its name converted by W; limits keep their given order.
void AgregarLista(TListaRestrList& listas, const char* nombre, std::uint16_t numero,
                  const std::vector<Limite>& limites) {
    auto& l = listas.Add();
    l.Nombre = W(nombre);
    l.Numero = numero;
    // Restricciones is always created, so a list with no limits is still written as an empty
    // collection.
    l.Restricciones = std::make_unique<readers::TRestriccionList>();
    for (const auto& x : limites) {
        auto& r = l.Restricciones->Add();
        r.Numero = static_cast<std::uint16_t>(x.numero);
        r.Minimo = x.minimo;
        r.Maximo = x.maximo;
    }
}

// Each part is a feed name resolved through Numero and an amount; cat.Mezclas must already exist,
// as NuevaCategoria ensures.
void AgregarMezcla(TCategoriaItem& cat, const char* nombre,
                   const std::vector<std::pair<const char*, double>>& partes) {
    auto& m = cat.Mezclas->Add();
    m.Nombre = W(nombre);
    m.Valores = std::make_unique<readers::TValueList>();
    for (const auto& [feed, kg] : partes) {
        auto& v = m.Valores->Add();
        // Numero throws for an unknown name, so a mix naming a feed missing from Feeds() aborts
        // the run.
        v.Numero = static_cast<std::uint16_t>(Numero(feed));
        v.Valor = kg;
    }
}

// Every nested list is created empty so the Agregar helpers and Seleccionar can dereference them;
// price and dry matter are always nutrients 2 and 3.
TCategoriaItem& NuevaCategoria(readers::TCategoriaList& cats, const char* nombre, int numero,
                               std::uint8_t tco) {
    auto& c = cats.Add();
    c.Nombre = W(nombre);
    c.Numero = static_cast<std::uint16_t>(numero);
    c.NutPrecio = Precio;
    c.NutMS = MS;
    c.TCO = tco;
    c.Mezclas = std::make_unique<readers::TMezclaList>();
    c.ListasN = std::make_unique<TListaRestrList>();
    c.ListasI = std::make_unique<TListaRestrList>();
    c.RefsI = std::make_unique<readers::TReferenciaList>();
    c.RefsN = std::make_unique<readers::TReferenciaList>();
    return c;
}

// Selections: every feed whose family the category uses, and the nutrients it looks at.
void Seleccionar(TCategoriaItem& c, const std::vector<Fam>& sin, const std::vector<Nut>& nuts) {
    // Feeds are selected by exclusion: a feed enters unless its family is in sin, and takes its
    // 1-based position as number.
    const auto& feeds = Feeds();
    for (std::size_t i = 0; i < feeds.size(); ++i) {
        bool fuera = false;
        // fuera becomes true if the feed's family matches any excluded family; an empty sin
        // excludes nothing.
        for (Fam f : sin) fuera = fuera || feeds[i].fam == f;
        // Selections follow table order, so they are written by ascending feed number.
        if (!fuera) c.RefsI->Add().Numero = static_cast<std::uint16_t>(i + 1);
    }
    // Nutrient selections use enum values directly, in the order given, which match the RAK
    // nutrient numbers.
    for (Nut n : nuts) c.RefsN->Add().Numero = n;
}

// The nutrient lists of the three categories (shared by both samples).
// clang-format off
const std::vector<Limite> kAltaProduccion = {
    {MS, 50, 0},     {PB, 16.5, 18.5}, {PNDR, 35, 0},  {ENL, 1.68, 0},   {FDN, 28, 34},
    {FDNf, 19, 0},   {FDNe, 21, 0},    {FDA, 19, 0},   {Almidon, 0, 28}, {EE, 0, 6.5},
    {Ca, 0.75, 1.0}, {P, 0.38, 0.45},  {Mg, 0.3, 0.4}, {K, 1.1, 0},      {Na, 0.3, 0.5},
    {S, 0.2, 0.3},   {Zn, 60, 0},      {Cu, 15, 0},    {Se, 0.3, 0},     {VitE, 30, 0},
    {DCAD, 250, 450}};
// Limits use the nutrient enum as numbers; a maximum of 0 means no upper bound, and DCAD in
// kPreparto is the only limit with negative bounds.
const std::vector<Limite> kMediaProduccion = {
    {MS, 50, 0},   {PB, 15, 16.5}, {ENL, 1.58, 0},   {FDN, 30, 38}, {FDNf, 21, 0},
    {FDA, 21, 0},  {Almidon, 0, 25}, {EE, 0, 6},     {Ca, 0.65, 0.9}, {P, 0.35, 0.42},
    {Mg, 0.25, 0}, {K, 1.0, 0},    {Na, 0.2, 0.4}};
const std::vector<Limite> kSecaLejana = {
    {PB, 12, 14},   {ENL, 1.25, 1.45}, {FDN, 40, 0}, {FDNf, 30, 0}, {Almidon, 0, 15},
    {Ca, 0.45, 0.7}, {P, 0.25, 0.35},  {Mg, 0.3, 0}, {K, 0, 1.5},   {VitE, 80, 0}};
const std::vector<Limite> kPreparto = {
    {PB, 13.5, 15}, {ENL, 1.45, 1.6}, {FDN, 35, 0}, {Ca, 1.2, 1.6}, {P, 0.3, 0.4},
    {Mg, 0.4, 0.45}, {K, 0, 1.3},     {S, 0.3, 0.4}, {Cl, 0.8, 1.2}, {VitE, 100, 0},
    {DCAD, -150, -50}};
const std::vector<Limite> kRecria = {
    {PB, 15, 17},   {ENL, 1.35, 0}, {FDN, 35, 50}, {Ca, 0.55, 0.8}, {P, 0.3, 0.4},
    {Mg, 0.18, 0},  {Zn, 40, 0},    {Cu, 10, 0}};
const std::vector<Limite> kVaquillonaPrenada = {
    {PB, 12.5, 14}, {ENL, 1.25, 1.45}, {FDN, 40, 0}, {Ca, 0.45, 0.7}, {P, 0.25, 0.35},
    {K, 0, 1.6}};
// clang-format on

readers::TCategoriaList Categorias() {
    // Builds three categories numbered 1 to 3, each with mixes, two nutrient lists, ingredient
    // lists (two for the first, one for the others) and its selections.
    readers::TCategoriaList cats;

    auto& ordene = NuevaCategoria(cats, "Vacas en ordeñe", 1, 1);
    AgregarMezcla(ordene, "Núcleo mineral ordeñe",
                  {{"Carbonato de calcio", 0.18},
                   {"Bicarbonato sodio", 0.2},
                   {"Óxido de magnesio", 0.04},
                   {"Sal común", 0.07},
                   {"Núcleo ordeñe", 0.15}});
    AgregarMezcla(ordene, "Concentrado ordeñe",
                  {{"Maíz grano molido", 5.0},
                   {"Harina de soja 44", 2.2},
                   {"Expeller de girasol", 1.0},
                   {"Afrechillo de trigo", 0.8}});
    AgregarMezcla(ordene, "TMR alta producción",
                  {{"Silo de maíz", 22.0},
                   {"Heno alfalfa 1ra", 2.5},
                   {"Maíz grano molido", 6.0},
                   {"Harina de soja 44", 2.5},
                   {"Burlanda húmeda", 6.0},
                   {"Grasa bypass", 0.3},
                   {"Núcleo ordeñe", 0.15}});
    AgregarLista(*ordene.ListasN, "Alta producción", 1, kAltaProduccion);
    AgregarLista(*ordene.ListasN, "Media producción", 2, kMediaProduccion);
    // Ingredient limits refer to feeds through Numero, so a renamed feed breaks here with an
    // exception rather than pointing at the wrong feed.
    AgregarLista(*ordene.ListasI, "Límites ordeñe", 1,
                 {{Numero("Silo de maíz"), 0, 28},
                  {Numero("Urea"), 0, 0.15},
                  {Numero("Grasa bypass"), 0, 0.5},
                  {Numero("Semilla de algodón"), 0, 2.5},
                  {Numero("Burlanda húmeda"), 0, 10},
                  {Numero("Heno alfalfa 1ra"), 1.5, 0},
                  {Numero("Núcleo ordeñe"), 0.15, 0.2}});
    AgregarLista(*ordene.ListasI, "Pastoreo", 2,
                 {{Numero("Pradera mixta"), 0, 40},
                  {Numero("Alfalfa verde"), 0, 35},
                  {Numero("Silo de maíz"), 8, 18},
                  {Numero("Maíz grano molido"), 3, 7}});
    // The milking category selects every feed and every nutrient.
    Seleccionar(ordene, {}, {Precio,   MS,   PB,      PDR,  PNDR,   PS,        ENL,  EM,
                             NDT,      FDN,  FDA,     FDNf, FDNe,   Lignina,   CNF,  Almidon,
                             Azucares, EE,   Cenizas, Ca,   P,      Mg,        K,    Na,
                             Cl,       S,    Zn,      Cu,   Mn,     Fe,        Se,   Co,
                             I,        VitA, VitD,    VitE, Lisina, Metionina, DCAD, Monensina});

    auto& secas = NuevaCategoria(cats, "Vacas secas", 2, 1);
    AgregarMezcla(secas, "Preparto aniónico",
                  {{"Sales aniónicas", 0.35},
                   {"Núcleo vaca seca", 0.12},
                   {"Óxido de magnesio", 0.03},
                   {"Harina de soja 44", 1.0}});
    AgregarMezcla(secas, "Seca lejana",
                  {{"Heno de pradera", 6.0}, {"Silo de maíz", 10.0}, {"Núcleo vaca seca", 0.1}});
    AgregarLista(*secas.ListasN, "Seca lejana", 3, kSecaLejana);
    AgregarLista(*secas.ListasN, "Preparto 21 días", 4, kPreparto);
    AgregarLista(*secas.ListasI, "Límites secas", 3,
                 {{Numero("Silo de maíz"), 0, 14},
                  {Numero("Heno de alfalfa"), 0, 1},
                  {Numero("Sal común"), 0, 0.01},
                  {Numero("Bicarbonato sodio"), 0, 0.01},
                  {Numero("Paja de trigo"), 1, 4},
                  {Numero("Sales aniónicas"), 0.25, 0.4}});
    // Dry cows leave out the fat family; heifers below leave out fats and compound feeds.
    Seleccionar(secas, {Fam::Grasa},
                {Precio, MS, PB, PDR, ENL, NDT, FDN, FDA, FDNf, Almidon, EE,   Ca,
                 P,      Mg, K,  Na,  Cl,  S,   Zn,  Cu,  Se,   VitA,    VitE, DCAD});

    auto& vaquillonas = NuevaCategoria(cats, "Vaquillonas", 3, 0);
    AgregarMezcla(vaquillonas, "Recría a corral",
                  {{"Silo de maíz", 8.0},
                   {"Heno de pradera", 2.0},
                   {"Maíz grano molido", 1.5},
                   {"Expeller de girasol", 1.2},
                   {"Núcleo vaquillona", 0.08}});
    AgregarMezcla(
        vaquillonas, "Suplemento pastoreo",
        {{"Maíz grano molido", 1.5}, {"Núcleo vaquillona", 0.06}, {"Monensina 20%", 0.0008}});
    AgregarLista(*vaquillonas.ListasN, "Recría 200-350 kg", 5, kRecria);
    AgregarLista(*vaquillonas.ListasN, "Vaquillona preñada", 6, kVaquillonaPrenada);
    AgregarLista(*vaquillonas.ListasI, "Límites recría", 4,
                 {{Numero("Silo de maíz"), 0, 12},
                  {Numero("Urea"), 0, 0.05},
                  {Numero("Monensina 20%"), 0, 0.001},
                  {Numero("Núcleo vaquillona"), 0.05, 0.1}});
    Seleccionar(
        vaquillonas, {Fam::Grasa, Fam::Balanceado},
        {Precio, MS, PB, ENL, EM, NDT, FDN, FDA, Almidon, EE, Ca, P, Mg, Zn, Cu, Se, Monensina});
    return cats;
}

// ---- the two samples ------------------------------------------------------------------------

void EscribirRak(const fs::path& archivo) {
    // The RAK sample: header values, all nutrients, every feed with its nonzero contents, then the
    // three categories.
    test::RakContent c;
    c.Texto = "Tolvan 2.0";
    c.Cabecera1 = 2;
    c.Cabecera2 = 1;
    c.Cabecera3 = 0;
    c.Cabecera4 = 0;
    for (const auto& n : kNutrientes) {
        test::AddNutriente(c.Nutrientes, W(n.nombre), W(n.unidad), n.numero);
    }
    // The same seed as EscribirQuarmel, with Contenidos called on the feeds in the same order,
    // gives both samples identical drawn values.
    Azar azar(20261212);
    const auto& feeds = Feeds();
    for (std::size_t i = 0; i < feeds.size(); ++i) {
        auto& ins = test::AddInsumo(c.Insumos, W(feeds[i].nombre), RedondeoDe(feeds[i].fam),
                                    static_cast<std::uint16_t>(i + 1));
        ins.Valores = std::make_unique<readers::TValueList>();
        for (const auto& [n, v] : Contenidos(feeds[i], azar)) {
            // Zero contents are left out, so a feed lists only the nutrients it has; negative
            // ones, such as a negative DCAD, are kept in this format.
            if (v == 0) continue;
            auto& item = ins.Valores->Add();
            item.Numero = static_cast<std::uint16_t>(n);
            item.Valor = v;
        }
    }
    c.TextoInsumos = W("Insumos lechería");
    // Categorias() builds a fresh list that is move-assigned into the content, and CategoriaActual
    // points at the first category, "Vacas en ordeñe".
    c.Categorias = Categorias();
    c.CategoriaActual = 1;
    // The whole image is built in memory and only then written, replacing any existing file.
    test::WriteRak(c).Save(archivo);
}

void EscribirQuarmel(const fs::path& dir) {
    test::QuarmelWriter w;
    // Nutrients are added in kNutrientes order, the order their enum numbers assume.
    for (const auto& n : kNutrientes) w.addNutrient(W(n.corto), W(n.unidadCorta));

    // Two deleted feeds among the records, as a directory that has been in use shows: they
    // still count for the feed numbers that ILIST files refer to.
    Azar azar(20261212);
    const auto& feeds = Feeds();
    // registro maps a feed's 1-based number to the record number addFeed returns, which can differ
    // from it once skipped records come before the feed.
    std::vector<int> registro(feeds.size() + 1);  // feed index + 1 -> record number
    for (std::size_t i = 0; i < feeds.size(); ++i) {
        // The skipped records go in before the 61st and 121st feeds.
        if (i == 60 || i == 120) w.addSkippedFeed();
        test::QuarmelFeed feed;
        feed.nombre = W(feeds[i].nombre);
        // The Quarmel code comes from the same family rounding as the RAK sample.
        feed.codigo = test::CodigoDeRedondeo(RedondeoDe(feeds[i].fam));
        for (const auto& [n, v] : Contenidos(feeds[i], azar)) {
            // Zeros and negative values such as a negative DCAD are dropped here, while the RAK
            // sample keeps the negative ones.
            if (v > 0) feed.valores[n] = v;  // the format holds no negative contents
        }
        registro[i + 1] = w.addFeed(std::move(feed));
    }

    // Nutrient lists skip any limit with a negative bound, which drops kPreparto's DCAD; a maximum
    // of 0 becomes 1e38 to stand for no upper bound.
    const auto nutrientes = [](const char* archivo, const char* nombre,
                               const std::vector<Limite>& limites) {
        test::QuarmelLista l{archivo, W(nombre), {}, {}};
        for (const auto& x : limites) {
            if (x.minimo < 0 || x.maximo < 0) continue;
            l.entradas.push_back(
                {static_cast<std::uint16_t>(x.numero), x.minimo, x.maximo == 0 ? 1e38 : x.maximo});
        }
        return l;
    };
    // Ingredient lists translate feed names to record numbers through registro, so entries must be
    // built after every feed is added.
    const auto insumos =
        [&registro](const char* archivo, const char* nombre,
                    const std::vector<std::pair<const char*, std::pair<double, double>>>& l) {
            test::QuarmelLista out{archivo, W(nombre), {}, {}};
            for (const auto& [feed, lim] : l) {
                out.entradas.push_back({static_cast<std::uint16_t>(registro[Numero(feed)]),
                                        lim.first, lim.second == 0 ? 1e38 : lim.second});
            }
            return out;
        };
    // Only two nutrient and two ingredient lists are written, without categories or mixes.
    w.addList(nutrientes("NLIST1", "Vacas alta producción", kAltaProduccion));
    w.addList(nutrientes("NLIST2", "Vacas secas preparto", kPreparto));
    // These lists repeat the RAK sample's ingredient limits with some entries left out, so the two
    // samples are similar rather than identical.
    w.addList(insumos("ILIST1", "Límites ordeñe",
                      {{"Silo de maíz", {0, 28}},
                       {"Urea", {0, 0.15}},
                       {"Grasa bypass", {0, 0.5}},
                       {"Semilla de algodón", {0, 2.5}},
                       {"Burlanda húmeda", {0, 10}},
                       {"Heno alfalfa 1ra", {1.5, 0}}}));
    w.addList(insumos("ILIST2", "Límites secas",
                      {{"Silo de maíz", {0, 14}},
                       {"Heno de alfalfa", {0, 1}},
                       {"Paja de trigo", {1, 4}},
                       {"Sales aniónicas", {0.25, 0.4}}}));
    // finish writes everything added so far into dir, which main has already created.
    w.finish(dir);
}

// Checks every text against its field limit after conversion, so an over-long name stops the run
// before any file is written.
void Comprobar() {
    for (const auto& n : kNutrientes) {
        if (W(n.nombre).size() > 25 || W(n.unidad).size() > 12 || W(n.corto).size() > 10 ||
            W(n.unidadCorta).size() > 7) {
            throw std::runtime_error(std::string("nutrient text too long: ") + n.nombre);
        }
    }
    // Feed names are checked against 19 converted bytes, the limit stated on FeedDef::nombre.
    for (const auto& f : Feeds()) {
        if (W(f.nombre).size() > 19)
            throw std::runtime_error(std::string("feed name too long: ") + f.nombre);
    }
}

}  // namespace

// Exit codes: 2 for wrong usage, 1 for any exception (a failed write, an unknown feed name, an
// over-long text) after printing its message, 0 after both samples are written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples EXAMPLES_DIR\n");
        return 2;
    }
    try {
        Comprobar();
        const fs::path out = argv[1];
        // create_directories makes the output folder and its quarmel subfolder in one call and
        // does nothing if they already exist.
        fs::create_directories(out / "quarmel");
        // The RAK file is written first; if it fails, the quarmel folder is left empty.
        EscribirRak(out / "lecheria.rak");
        EscribirQuarmel(out / "quarmel");
        std::printf("wrote %s and %s\n", (out / "lecheria.rak").c_str(), (out / "quarmel").c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_samples: %s\n", e.what());
        return 1;
    }
}
