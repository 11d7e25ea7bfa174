// Writes a synthetic import model into a fresh working database through the import writer and
// flushes the tables: 5,000 ingredients x 60 nutrients (300,000 Val rows) and 10 categories,
// each with mixes, restriction lists on ingredients and nutrients, and selections. Then the
// same with 4 x the ingredients, to show that the cost grows linearly with the source.
// Prints rows per second (writing and flushing together; the best of five runs) and the peak
// resident memory of the 5,000-ingredient runs.
// Targets: at least 500,000 rows/s, peak RSS under 150 MB, and 4 x the ingredients taking at
// most 4.4 x the time.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "db/ImportWriter.h"
#include "db/Schema.h"

namespace fs = std::filesystem;
using namespace vertek;
using namespace vertek::readers;

namespace {

constexpr int kNutrients = 60;
constexpr int kCategories = 10;
constexpr int kMixes = 20;  // per category
constexpr int kMixIngredients = 10;
constexpr int kLists = 5;          // of each kind, per category
constexpr int kRestrictions = 20;  // per list
constexpr int kSelected = 200;     // ingredients selected per category

// A reader holding a generated model instead of reading a source.
class SyntheticReader : public TRakImport {
public:
    explicit SyntheticReader(int ingredients) {
        Nutrientes = std::make_unique<TNutrienteList>();
        Insumos = std::make_unique<TInsumoList>();
        Categorias = std::make_unique<TCategoriaList>();
        for (int n = 1; n <= kNutrients; ++n) {
            auto& item = Nutrientes->Add();
            item.Nombre = "Nutriente " + std::to_string(n);
            item.Unidad = "%";
            item.Numero = static_cast<std::uint16_t>(n);
        }
        for (int i = 1; i <= ingredients; ++i) {
            auto& item = Insumos->Add();
            item.Nombre = "Insumo " + std::to_string(i);
            item.Redondeo = static_cast<std::int8_t>(i % 5 - 2);
            item.Numero = static_cast<std::uint16_t>(i);
            item.Valores = std::make_unique<TValueList>();
            for (int n = 1; n <= kNutrients; ++n) {
                auto& v = item.Valores->Add();
                v.Numero = static_cast<std::uint16_t>(n);
                v.Valor = (i * 7 + n) % 1000 / 8.0;
            }
        }
        auto number = [&](int k) { return static_cast<std::uint16_t>(k % ingredients + 1); };
        for (int c = 0; c < kCategories; ++c) {
            auto& cat = Categorias->Add();
            cat.Nombre = "Categoria " + std::to_string(c);
            cat.NutPrecio = 1;
            cat.NutMS = 2;
            cat.TCO = static_cast<std::uint8_t>(c % 2);
            cat.Mezclas = std::make_unique<TMezclaList>();
            cat.ListasI = std::make_unique<TListaRestrList>();
            cat.ListasN = std::make_unique<TListaRestrList>();
            cat.RefsI = std::make_unique<TReferenciaList>();
            cat.RefsN = std::make_unique<TReferenciaList>();
            for (int m = 0; m < kMixes; ++m) {
                auto& mix = cat.Mezclas->Add();
                mix.Nombre = "Mezcla " + std::to_string(m);
                mix.Valores = std::make_unique<TValueList>();
                for (int k = 0; k < kMixIngredients; ++k) {
                    auto& v = mix.Valores->Add();
                    v.Numero = number(c * 1000 + m * 37 + k * 101);
                    v.Valor = k + 0.5;
                }
            }
            for (int l = 0; l < kLists; ++l) {
                for (auto* listas : {cat.ListasI.get(), cat.ListasN.get()}) {
                    auto& lista = listas->Add();
                    lista.Nombre = (listas == cat.ListasI.get() ? "I" : "N") +
                                   std::string("Lista ") + std::to_string(l);
                    lista.Restricciones = std::make_unique<TRestriccionList>();
                    for (int r = 0; r < kRestrictions; ++r) {
                        auto& restr = lista.Restricciones->Add();
                        restr.Numero = listas == cat.ListasI.get()
                                           ? number(l * 53 + r * 11)
                                           : static_cast<std::uint16_t>(r % kNutrients + 1);
                        restr.Minimo = r;
                        restr.Maximo = r % 3 ? r * 2.0 : 0;
                    }
                }
            }
            for (int k = 0; k < kSelected; ++k) cat.RefsI->Add().Numero = number(c * 17 + k);
            for (int n = 1; n <= kNutrients; ++n)
                cat.RefsN->Add().Numero = static_cast<std::uint16_t>(n);
        }
        NutPrecio = 1;
        NutMS = 2;
    }
};

struct Run {
    double seconds = 0;
    std::int64_t rows = 0;
};

// Writes one model into a fresh working database under `root` and flushes it; the model is
// built and the database created before the clock starts.
Run WriteOnce(const fs::path& root, int ingredients) {
    const fs::path work = root / ("work-" + std::to_string(ingredients));
    fs::remove_all(work);
    fs::create_directories(work);
    db::CreateTables(work);
    db::TdmRak dm;
    dm.DBTolvan.setPath(work);
    dm.DBTolvan.open();
    dm.Lector = std::make_unique<SyntheticReader>(ingredients);

    const auto start = std::chrono::steady_clock::now();
    dm.Escribir();
    dm.DBTolvan.flushTables();
    Run run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (db::TableComponent* t :
         {&dm.tabNut, &dm.tabIns, &dm.tabVal, &dm.tabCat, &dm.tabMM, &dm.tabMMI, &dm.tabFor,
          &dm.tabRIN, &dm.tabRNU, &dm.tabEI, &dm.tabEN})
        run.rows += t->RecordCount();
    dm.Lector.reset();
    dm.DBTolvan.close();
    fs::remove_all(work);
    return run;
}

Run Best(const fs::path& root, int ingredients) {
    Run best;
    for (int i = 0; i < 5; ++i) {
        const Run run = WriteOnce(root, ingredients);
        if (i == 0 || run.seconds < best.seconds) best = run;
    }
    return best;
}

double PeakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

}  // namespace

int main() {
    const fs::path root =
        fs::temp_directory_path() / ("vertek-bench-writer-" + std::to_string(::getpid()));
    int status = 0;
    try {
        fs::create_directories(root);
        const Run small = Best(root, 5000);
        const double peak = PeakMb();
        const Run large = Best(root, 20000);
        const double rate = small.rows / small.seconds;
        const double ratio = large.seconds / small.seconds;
        std::printf("5,000 ingredients:  %lld rows in %.3f s: %.0f rows/s; peak RSS %.1f MB\n",
                    static_cast<long long>(small.rows), small.seconds, rate, peak);
        std::printf("20,000 ingredients: %lld rows in %.3f s: %.0f rows/s; peak RSS %.1f MB\n",
                    static_cast<long long>(large.rows), large.seconds, large.rows / large.seconds,
                    PeakMb());
        std::printf("time ratio 20,000 / 5,000: %.2f\n", ratio);
        std::printf("target rate >= 500000 rows/s: %s; peak RSS < 150 MB: %s; ratio <= 4.4: %s\n",
                    rate >= 500000 ? "met" : "NOT met", peak < 150 ? "met" : "NOT met",
                    ratio <= 4.4 ? "met" : "NOT met");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_import_writer: %s\n", e.what());
        status = 1;
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return status;
}
