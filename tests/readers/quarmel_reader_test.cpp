// Reading Quarmel data directories.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "readers/Quarmel.h"
#include "readers/Real48.h"
#include "support/FailingFileLayer.h"
#include "support/Files.h"
#include "support/QuarmelWriter.h"
#include "support/TempDir.h"

namespace vertek::readers {
namespace {

namespace fs = std::filesystem;
using test::QuarmelFeed;
using test::QuarmelLista;
using test::QuarmelWriter;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The value a four-decimal number has in the model: the nearest 6-byte real.
double R(double v) { return Real48ToDouble(Real48FromValue(v)); }

// Constructs a reader for dir, runs Leer and checks Error after each step, so any reading failure
// shows up in the calling test.
std::unique_ptr<TQuarmel> Leer(const fs::path& dir) {
    auto reader = std::make_unique<TQuarmel>(dir);
    EXPECT_FALSE(reader->Error);
    reader->Leer();
    EXPECT_FALSE(reader->Error);
    return reader;
}

// Names in list order, for comparison with ElementsAre; the overloads below do the same for feeds
// and restriction lists.
std::vector<std::string> Nombres(const TNutrienteList& list) {
    std::vector<std::string> out;
    for (const auto& n : list) out.push_back(n.Nombre);
    return out;
}
std::vector<std::string> Nombres(const TInsumoList& list) {
    std::vector<std::string> out;
    for (const auto& i : list) out.push_back(i.Nombre);
    return out;
}
std::vector<std::string> Nombres(const TListaRestrList& list) {
    std::vector<std::string> out;
    for (const auto& l : list) out.push_back(l.Nombre);
    return out;
}
// Numero of each item in order, for any list whose items have a Numero field.
template <class List>
std::vector<int> Numeros(const List& list) {
    std::vector<int> out;
    for (const auto& i : list) out.push_back(i.Numero);
    return out;
}

// A small directory: five nutrient records (the fourth blank), four feed records (the second
// and third passed over), one list of each kind.
QuarmelWriter Pequeno() {
    QuarmelWriter w;
    w.addNutrient("PRECIO", "$/kg");
    // The blanks around MS are expected to be trimmed on read.
    w.addNutrient("  MS ", "%");
    w.addNutrient("PB", "% MS");
    w.addBlankNutrient();
    w.addNutrient("ENL", "Mcal/kg");
    // Values are keyed by nutrient number. The rounding code '4' reads back as Redondeo 2, and '9'
    // below as -4.
    w.addFeed("Ma\xEDz grano", '4', {{2, 0.21}, {3, 88.0}, {4, 9.0}, {5, 77.0}, {6, 2.0}});
    w.addSkippedFeed();
    w.addSkippedFeed("Hen\x01o");
    // Its contents include 0 and -3, which are not stored, and 1.3123456, which reads as four
    // decimals.
    w.addFeed("  Heno de alfalfa  ", '9', {{2, 0.0}, {3, 90.5}, {4, -3.0}, {6, 1.3123456}});
    // Entries are nutrient number, minimum and maximum. The file name gives the kind: NLIST files
    // become nutrient lists and ILIST files feed lists.
    w.addList({"NLIST1", "Vacas altas", {{4, 16.0, 18.5}, {3, 50.0, 2'000'000.0}}, {}});
    w.addList({"ILIST1", "Forrajes", {{4, 0.0, 12.0}}, {}});
    return w;
}

// Renames through a third name, so that a change of letter case alone also takes where names
// are compared without regard to it (Windows).
void renombrar(const fs::path& de, const fs::path& a) {
    // The intermediate name is in the same folder, so both renames stay within one file system.
    const fs::path paso = de.parent_path() / "renombrando.tmp";
    fs::rename(de, paso);
    fs::rename(paso, a);
}

TEST(QuarmelReaderTest, ReadsASmallDirectory) {
    TempDir dir;
    Pequeno().finish(dir.path());
    const auto q = Leer(dir.path());

    EXPECT_EQ(q->Cabecera1, 1);
    EXPECT_EQ(q->Cabecera2, 0);
    EXPECT_EQ(q->Cabecera3, 0);
    EXPECT_EQ(q->Cabecera4, 0);
    EXPECT_EQ(q->CatActual, 0);
    EXPECT_EQ(q->NutPrecio, 2);
    EXPECT_EQ(q->NutMS, 3);
    EXPECT_EQ(q->Archivo, nullptr);  // closed after the nutrient step

    // The blank fourth record uses up number 5.
    EXPECT_THAT(Nombres(*q->Nutrientes), ElementsAre("PRECIO", "MS", "PB", "ENL"));
    EXPECT_THAT(Numeros(*q->Nutrientes), ElementsAre(2, 3, 4, 6));
    EXPECT_EQ((*q->Nutrientes)[1].Unidad, "%");
    EXPECT_EQ((*q->Nutrientes)[3].Unidad, "Mcal/kg");
    // NutPresente slot n-2 covers nutrient n for n from 2 to 61; only the four nutrients read are
    // marked.
    for (int n = 2; n <= 61; ++n) {
        EXPECT_EQ(q->NutPresente[n - 2], n == 2 || n == 3 || n == 4 || n == 6) << n;
    }

    // Passed-over records count: the second real feed is number 4.
    EXPECT_THAT(Nombres(*q->Insumos), ElementsAre("Ma\xEDz grano", "Heno de alfalfa"));
    EXPECT_THAT(Numeros(*q->Insumos), ElementsAre(1, 4));
    const auto& maiz = (*q->Insumos)[0];
    EXPECT_EQ(maiz.Redondeo, 2);
    // Slot 5 belongs to the blank nutrient and is not read.
    EXPECT_THAT(Numeros(*maiz.Valores), ElementsAre(2, 3, 4, 6));
    // 0.21 has no exact binary form, so the model holds the nearest 6-byte real, R(0.21); 88.0 is
    // exact.
    EXPECT_EQ((*maiz.Valores)[0].Valor, R(0.21));
    EXPECT_EQ((*maiz.Valores)[1].Valor, 88.0);
    const auto& heno = (*q->Insumos)[1];
    EXPECT_EQ(heno.Redondeo, -4);
    // 0 and negative contents are not stored; 1.3123456 rounds to 1.3123.
    EXPECT_THAT(Numeros(*heno.Valores), ElementsAre(3, 6));
    EXPECT_EQ((*heno.Valores)[0].Valor, 90.5);
    EXPECT_EQ((*heno.Valores)[1].Valor, R(1.3123));

    ASSERT_EQ(q->Categorias->Count(), 1);
    const auto& cat = (*q->Categorias)[0];
    // The import puts everything into one category with this fixed name and number 0.
    EXPECT_EQ(cat.Nombre, "Importado de Quarmel");
    EXPECT_EQ(cat.Numero, 0);
    EXPECT_EQ(cat.NutPrecio, 2);
    EXPECT_EQ(cat.NutMS, 3);
    EXPECT_EQ(cat.TCO, 0);
    ASSERT_TRUE(cat.Mezclas);
    EXPECT_TRUE(cat.Mezclas->Empty());
    // The category refers by number to every feed and nutrient read.
    EXPECT_THAT(Numeros(*cat.RefsI), ElementsAre(1, 4));
    EXPECT_THAT(Numeros(*cat.RefsN), ElementsAre(2, 3, 4, 6));

    ASSERT_EQ(cat.ListasN->Count(), 1);
    const auto& ln = (*cat.ListasN)[0];
    EXPECT_EQ(ln.Nombre, "NVacas altas");
    EXPECT_EQ(ln.Numero, 0);
    ASSERT_EQ(ln.Restricciones->Count(), 2);
    EXPECT_EQ((*ln.Restricciones)[0].Numero, 4);
    EXPECT_EQ((*ln.Restricciones)[0].Minimo, 16.0);
    EXPECT_EQ((*ln.Restricciones)[0].Maximo, 18.5);
    EXPECT_EQ((*ln.Restricciones)[1].Maximo, 0.0);  // 2,000,000 as a maximum: no upper limit
    ASSERT_EQ(cat.ListasI->Count(), 1);
    EXPECT_EQ((*cat.ListasI)[0].Nombre, "IForrajes");
    EXPECT_EQ((*(*cat.ListasI)[0].Restricciones)[0].Maximo, 12.0);
}

TEST(QuarmelReaderTest, LeavesTheWorkingDirectoryAlone) {
    TempDir dir;
    Pequeno().finish(dir.path());
    // The current directory belongs to the whole process, so a reader that changed it would affect
    // other code running in the process.
    const fs::path before = fs::current_path();
    auto q = std::make_unique<TQuarmel>(dir.path());
    EXPECT_EQ(fs::current_path(), before);
    q->Leer();
    EXPECT_EQ(fs::current_path(), before);
}

TEST(QuarmelReaderTest, HeadingPosition) {
    struct Case {
        const char* what;
        std::function<void(QuarmelWriter&)> setup;
        std::vector<std::string> nutrientes;
    };
    // The heading may be the first or the second record. Spelled in other letter case it is not
    // recognised, and then no nutrients are read.
    const std::vector<Case> cases = {
        {"first record", [](QuarmelWriter&) {}, {"PRECIO", "MS"}},
        {"second record",
         [](QuarmelWriter& w) { w.leadingRecord("QUARMEL", "v2"); },
         {"PRECIO", "MS"}},
        {"letter case counts", [](QuarmelWriter& w) { w.heading("Ingredient"); }, {}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        QuarmelWriter w;
        c.setup(w);
        w.addNutrient("PRECIO", "$");
        w.addNutrient("MS", "%");
        w.addFeed("Ma\xEDz", '0', {{2, 1.5}, {3, 88.0}});
        w.finish(dir.path());
        const auto q = Leer(dir.path());
        EXPECT_EQ(Nombres(*q->Nutrientes), c.nutrientes) << c.what;
        // Without nutrients every value slot is passed over, but the feed is still read.
        ASSERT_EQ(q->Insumos->Count(), 1) << c.what;
        EXPECT_EQ((*q->Insumos)[0].Valores->Count(), static_cast<int>(c.nutrientes.size()))
            << c.what;
    }

    // The heading as third record is not looked for.
    TempDir dir;
    QuarmelWriter w;
    // The first two records are UNO and DOS, and INGREDIENT is written as a nutrient, the third
    // record, where no heading is looked for.
    w.leadingRecord("UNO", "").heading("DOS");
    w.addNutrient("INGREDIENT", "");
    w.addNutrient("PRECIO", "$");
    w.finish(dir.path());
    EXPECT_TRUE(Leer(dir.path())->Nutrientes->Empty());
}

TEST(QuarmelReaderTest, NutrientNumbersStopAtSixty) {
    TempDir dir;
    QuarmelWriter w;
    // 62 records would give numbers 2 to 63, but only 2 to 60 are kept: 59 nutrients, the last
    // being number 60.
    for (int i = 0; i < 62; ++i) w.addNutrient("N" + std::to_string(i + 2), "u");
    QuarmelFeed feed{"Afrechillo", '0', {}, {}};
    // Each value equals its nutrient number, so the 59th stored value must be 60.0.
    for (int n = 2; n <= 60; ++n) feed.valores[n] = n;
    w.addFeed(feed);
    w.addFeed("Segundo", '0', {{60, 7.0}});
    w.finish(dir.path());
    const auto q = Leer(dir.path());
    ASSERT_EQ(q->Nutrientes->Count(), 59);
    EXPECT_EQ((*q->Nutrientes)[58].Numero, 60);
    EXPECT_EQ((*q->Insumos)[0].Valores->Count(), 59);
    EXPECT_EQ((*(*q->Insumos)[0].Valores)[58].Valor, 60.0);
    // Records are 256 bytes: the second feed is found where it should be.
    EXPECT_THAT(Numeros(*q->Insumos), ElementsAre(1, 2));
    EXPECT_EQ((*(*q->Insumos)[1].Valores)[0].Valor, 7.0);
}

TEST(QuarmelReaderTest, ListFilesMatchedWithoutCaseAndTakenInNameOrder) {
    TempDir dir;
    QuarmelWriter w = Pequeno();
    const auto lista = [](const char* archivo, const char* nombre) {
        return QuarmelLista{archivo, nombre, {{2, 1.0, 2.0}}, {}};
    };
    // Names are expected to match NLIST or ILIST at the start, ignoring case, and to be taken in
    // case-free name order. So the N lists are NLIST, nlist0, NLIST1, NLIST7, NLIST8 and NList_b.
    // NLIST2.DAT, XNLIST3 and NLIS are not list files.
    w.addList(lista("nlist0", "cero"))
        .addList(lista("NList_b", "be"))
        .addList(lista("NLIST", "pelada"))
        .addList(lista("NLIST2.DAT", "con extension"))
        .addList(lista("XNLIST3", "otro prefijo"))
        .addList(lista("NLIS", "corto"))
        .addList(lista("ilistZ", "zeta"))
        .addList(lista("ILISTa", "a"))
        .addList({"NLIST5", "", {{2, 1.0, 2.0}}, {}})  // empty name: no list
        .addList({"NLIST6", "Vacia", {}, {}})          // count 0: no list
        .addList({"NLIST7", "Corta", {{2, 1, 2}, {3, 3, 4}}, std::uint16_t{3}})
        .addList({"NLIST8", "Enorme", {{9, 1, 2}}, std::uint16_t{0xFFFF}});
    w.finish(dir.path());
    // A folder with a list-like name must be passed over, not opened.
    fs::create_directory(dir / "NLISTDIR");
#ifndef _WIN32  // Windows has no FIFOs
    // Opening a FIFO could block, so one with a list-like name must be passed over too.
    ASSERT_EQ(mkfifo((dir / "NLIST_fifo").c_str(), 0600), 0);
#endif

    const auto q = Leer(dir.path());
    const auto& cat = (*q->Categorias)[0];
    EXPECT_THAT(Nombres(*cat.ListasN),
                ElementsAre("Npelada", "Ncero", "NVacas altas", "NCorta", "NEnorme", "Nbe"));
    EXPECT_THAT(Nombres(*cat.ListasI), ElementsAre("IForrajes", "Ia", "Izeta"));
    // A count beyond the entries present yields the entries present.
    EXPECT_EQ((*cat.ListasN)[3].Restricciones->Count(), 2);
    EXPECT_EQ((*cat.ListasN)[4].Restricciones->Count(), 1);
}

TEST(QuarmelReaderTest, ListValueLimits) {
    TempDir dir;
    QuarmelWriter w = Pequeno();
    // 2,000,000 as a minimum becomes the largest real, and as a maximum 0 (no limit). 250,000 is
    // capped at 210,000. -1 and 1e38 both read as 0. 0.0001 and 0.00005 read as 0, as in the
    // conversion tests.
    w.addList({"NLIST2",
               "Limites",
               {{2, 2'000'000.0, 0.0}, {3, 0.5, 250'000.0}, {4, -1.0, 1e38}, {5, 0.0001, 0.00005}},
               {}});
    w.finish(dir.path());
    const auto q = Leer(dir.path());
    const auto& r = *(*(*q->Categorias)[0].ListasN)[1].Restricciones;
    ASSERT_EQ(r.Count(), 4);
    EXPECT_EQ(r[0].Minimo, quarmel::ValorTope());  // about 1.7e38
    EXPECT_EQ(r[0].Maximo, 0.0);
    EXPECT_EQ(r[1].Minimo, 0.5);
    EXPECT_EQ(r[1].Maximo, 210000.0);
    EXPECT_EQ(r[2].Minimo, 0.0);
    EXPECT_EQ(r[2].Maximo, 0.0);
    EXPECT_EQ(r[3].Minimo, 0.0);
    EXPECT_EQ(r[3].Maximo, 0.0);
}

// At 4,194,304 bytes FEED.DAT is refused: taking none of its feeds, or some, would lose feeds
// without a word. The size is checked before a byte is read, so a sparse file will do.
TEST(QuarmelReaderTest, FeedFileSizeLimit) {
    {
        TempDir dir;
        Pequeno().finish(dir.path());
        // One byte under the limit is accepted and read as usual.
        test::OversizeFeedFile(dir.path(), quarmel::kFeedFileLimit - 1);
        const auto q = Leer(dir.path());
        // The zero bytes after the records are passed over 100 bytes at a time.
        EXPECT_EQ(q->Insumos->Count(), 2);
    }
    for (const char* nombre : {"FEED.DAT", "feed.dat"}) {
        TempDir dir;
        Pequeno().finish(dir.path());
        // With no size given, the file is made 4,194,304 bytes long, the refused size named in the
        // message below.
        test::OversizeFeedFile(dir.path());
        // Both spellings must reach the size check, because the feed file is looked up in any
        // letter case.
        renombrar(dir / "FEED.DAT", dir / nombre);
        TQuarmel q(dir.path());
        try {
            q.Leer();
            ADD_FAILURE() << nombre << ": no error";
        } catch (const EFeedDemasiadoGrande& e) {
            // The message gives the path as spelled on disk and both sizes with dots between
            // thousands.
            EXPECT_EQ(std::string(e.what()),
                      "El archivo FEED.DAT \"" + (dir / nombre).string() +
                          "\" es demasiado grande: tiene 4.194.304 bytes y se admiten como "
                          "máximo 4.194.303.");
        }
        // Error is set even though Leer left by throwing.
        EXPECT_TRUE(q.Error) << nombre;
    }
}

// NUTRIENT.DAT and FEED.DAT are found in any letter case, as the list files are.
TEST(QuarmelReaderTest, FileNamesInAnyLetterCase) {
    TempDir ref;
    Pequeno().finish(ref.path());
    // The reading of the standard spellings is the reference for each renamed case.
    const auto esperado = Leer(ref.path());

    struct Case {
        const char* nutrient;
        const char* feed;
    };
    for (const auto& c : {Case{"nutrient.dat", "feed.dat"}, Case{"Nutrient.Dat", "fEED.dAT"},
                          Case{"NUTRIENT.dat", "FEED.DAT"}}) {
        SCOPED_TRACE(std::string(c.nutrient) + " " + c.feed);
        TempDir dir;
        Pequeno().finish(dir.path());
        renombrar(dir / "NUTRIENT.DAT", dir / c.nutrient);
        renombrar(dir / "FEED.DAT", dir / c.feed);
        const auto q = Leer(dir.path());
        EXPECT_EQ(Nombres(*q->Nutrientes), Nombres(*esperado->Nutrientes));
        EXPECT_EQ(Numeros(*q->Insumos), Numeros(*esperado->Insumos));
        // BuscarArchivo returns the path as spelled on disk, in whatever case it is asked for.
        EXPECT_EQ(TQuarmel::BuscarArchivo(dir.path(), "FEED.DAT"), dir / c.feed);
        EXPECT_EQ(TQuarmel::BuscarArchivo(dir.path(), "nutrient.DAT"), dir / c.nutrient);
    }
}

TEST(QuarmelReaderTest, LookupPrefersCapitalsAndRegularFiles) {
#ifdef _WIN32
    GTEST_SKIP() << "names that differ only in letter case are one name on Windows";
#endif
    // A different set of feeds, so the reading shows which of the two spellings was used.
    QuarmelWriter otro;
    otro.addFeed("Otro", '0', {});
    otro.addFeed("Otro mas", '0', {});

    // Two spellings: the capitals are read.
    TempDir dir;
    Pequeno().finish(dir.path());
    test::writeFile(dir / "feed.dat", otro.feedBytes());
    // When FEED.DAT and feed.dat both exist, the all-capitals one wins, even when asked for in
    // lower case.
    EXPECT_EQ(TQuarmel::BuscarArchivo(dir.path(), "feed.dat"), dir / "FEED.DAT");
    EXPECT_THAT(Nombres(*Leer(dir.path())->Insumos),
                ElementsAre("Ma\xEDz grano", "Heno de alfalfa"));

    // A folder under the name does not hide a regular file in another case.
    fs::remove(dir / "FEED.DAT");
    fs::create_directory(dir / "FEED.DAT");
    // The folder named FEED.DAT is skipped in favour of the regular file feed.dat.
    EXPECT_EQ(TQuarmel::BuscarArchivo(dir.path(), "FEED.DAT"), dir / "feed.dat");
    EXPECT_THAT(Nombres(*Leer(dir.path())->Insumos), ElementsAre("Otro", "Otro mas"));

    // Only a folder, or nothing: no file.
    fs::remove(dir / "feed.dat");
    EXPECT_EQ(TQuarmel::BuscarArchivo(dir.path(), "FEED.DAT"), std::nullopt);
    // ILIST is only a prefix of files that are absent here, and a missing directory also gives
    // nullopt.
    EXPECT_EQ(TQuarmel::BuscarArchivo(dir.path(), "ILIST"), std::nullopt);
    EXPECT_EQ(TQuarmel::BuscarArchivo(dir / "nodir", "FEED.DAT"), std::nullopt);
}

// ArchivosFuente names exactly the files a reader opens, in their spelling on disk.
TEST(QuarmelReaderTest, SourceFilesAreTheFilesTheReaderOpens) {
    // The files opened while reading `dir`, in order.
    struct Abiertos : test::FailingFileLayer {
        // Every path opened while this layer is installed, in the order of opening.
        std::vector<fs::path> rutas;
        std::unique_ptr<platform::OpenFile> open(const fs::path& ruta, platform::OpenMode modo,
                                                 std::error_code& ec) override {
            rutas.push_back(ruta);
            // Records the path, then passes the call to the base layer unchanged.
            return FailingFileLayer::open(ruta, modo, ec);
        }
    };
    const auto abiertos = [](const fs::path& dir) {
        Abiertos capa;
        // capa receives the reader's opens while instalada is in scope.
        platform::ScopedFileLayer instalada(capa);
        TQuarmel(dir).Leer();
        return capa.rutas;
    };
    const auto lista = [](const char* archivo) {
        return QuarmelLista{archivo, archivo, {{2, 1.0, 2.0}}, {}};
    };

    TempDir dir;
    QuarmelWriter w = Pequeno();
    w.addList(lista("nlist0")).addList(lista("ILISTa")).addList(lista("NLIST2.DAT"));
    w.addRawFile("LEAME.TXT", "x");
    w.finish(dir.path());
    renombrar(dir / "FEED.DAT", dir / "Feed.dat");
    fs::create_directory(dir / "NLISTDIR");
    EXPECT_THAT(TQuarmel::ArchivosFuente(dir.path()),
                ElementsAre(dir / "NUTRIENT.DAT", dir / "Feed.dat", dir / "nlist0", dir / "NLIST1",
                            dir / "ILIST1", dir / "ILISTa"));
    EXPECT_EQ(abiertos(dir.path()), TQuarmel::ArchivosFuente(dir.path()));

    // Without a feed file, the same list minus that file, and Leer opens nothing in its place.
    fs::remove(dir / "Feed.dat");
    EXPECT_THAT(TQuarmel::ArchivosFuente(dir.path()),
                ElementsAre(dir / "NUTRIENT.DAT", dir / "nlist0", dir / "NLIST1", dir / "ILIST1",
                            dir / "ILISTa"));
    EXPECT_EQ(abiertos(dir.path()), TQuarmel::ArchivosFuente(dir.path()));

    // A directory that does not exist has no source files.
    EXPECT_TRUE(TQuarmel::ArchivosFuente(dir / "nodir").empty());
}

TEST(QuarmelReaderTest, MissingFeedFileGivesNoFeeds) {
    TempDir dir;
    QuarmelWriter w = Pequeno();
    w.omitFeedFile();
    w.finish(dir.path());
    const auto q = Leer(dir.path());
    ASSERT_TRUE(q->Insumos);
    // A missing FEED.DAT is not an error: the feed list exists but is empty.
    EXPECT_TRUE(q->Insumos->Empty());
    EXPECT_TRUE((*q->Categorias)[0].RefsI->Empty());
    EXPECT_EQ(q->Nutrientes->Count(), 4);
}

TEST(QuarmelReaderTest, UnopenableFilesRaiseTheOpenError) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> setup;
        const char* file;
        const char* reason;
    };
    // A missing NUTRIENT.DAT or directory raises EFOpenError, and so does a folder in place of
    // either file.
    const std::vector<Case> cases = {
        {"empty directory", [](const fs::path&) {}, "NUTRIENT.DAT", "No such file"},
        {"missing directory", [](const fs::path& d) { fs::remove_all(d); }, "NUTRIENT.DAT",
         "No such file"},
        {"NUTRIENT.DAT a directory",
         [](const fs::path& d) {
             Pequeno().finish(d);
             fs::remove(d / "NUTRIENT.DAT");
             fs::create_directory(d / "NUTRIENT.DAT");
         },
         "NUTRIENT.DAT", "directory"},
        {"FEED.DAT a directory",
         [](const fs::path& d) {
             // No feed file is written, so the folder can take its name.
             Pequeno().omitFeedFile().finish(d);
             fs::create_directory(d / "FEED.DAT");
         },
         "FEED.DAT", "directory"},
#ifndef _WIN32  // Windows has no FIFOs
        // Opening a FIFO would block the import; it is refused instead.
        {"FEED.DAT a FIFO",
         [](const fs::path& d) {
             Pequeno().omitFeedFile().finish(d);
             ASSERT_EQ(mkfifo((d / "FEED.DAT").c_str(), 0600), 0);
         },
         "FEED.DAT", "Not a regular file"},
#endif
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path src = dir / "src";
        fs::create_directory(src);
        c.setup(src);
        TQuarmel q(src);
        // The constructor reports nothing; failures surface only in Leer.
        EXPECT_FALSE(q.Error);
        try {
            q.Leer();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EFOpenError& e) {
            // The message must name both the full path and the reason.
            EXPECT_THAT(e.what(), HasSubstr((src / c.file).string())) << c.what;
            EXPECT_THAT(e.what(), HasSubstr(c.reason)) << c.what;
        }
        EXPECT_TRUE(q.Error) << c.what;
    }
}

// Cutting the files at every byte never fails: reading stops at the first read that returns
// nothing and keeps what came before.
TEST(QuarmelReaderTest, TruncatedFilesKeepWhatCameBefore) {
    TempDir full;
    Pequeno().finish(full.path());
    const auto ref = Leer(full.path());

    for (const char* file : {"NUTRIENT.DAT", "FEED.DAT", "NLIST1"}) {
        const auto size = fs::file_size(full / file);
        // Every length from 0 up to one byte short of the full file.
        for (std::uintmax_t cut = 0; cut < size; ++cut) {
            TempDir dir;
            Pequeno().finish(dir.path());
            test::TruncateFile(dir / file, cut);
            const auto q = Leer(dir.path());
            SCOPED_TRACE(std::string(file) + " cut at " + std::to_string(cut));

            // What was read must be a prefix of the full reading: no more items, and each one
            // equal to its counterpart.
            ASSERT_LE(q->Nutrientes->Count(), ref->Nutrientes->Count());
            for (int i = 0; i < q->Nutrientes->Count(); ++i) {
                EXPECT_EQ((*q->Nutrientes)[i].Nombre, (*ref->Nutrientes)[i].Nombre);
            }
            ASSERT_LE(q->Insumos->Count(), ref->Insumos->Count());
            for (int i = 0; i < q->Insumos->Count(); ++i) {
                const auto& got = (*q->Insumos)[i];
                EXPECT_EQ(got.Numero, (*ref->Insumos)[i].Numero);
                const auto& want = *(*ref->Insumos)[i].Valores;
                ASSERT_LE(got.Valores->Count(), want.Count());
                // Values read before the cut are whole; a value cut short reads as 0 and is
                // not stored.
                for (int v = 0; v < got.Valores->Count(); ++v) {
                    EXPECT_EQ((*got.Valores)[v].Valor, want[v].Valor);
                }
            }
            const auto& listas = *(*q->Categorias)[0].ListasN;
            // Pequeno writes one N list, NLIST1, with two entries.
            ASSERT_LE(listas.Count(), 1);
            if (listas.Count() == 1) {
                EXPECT_LE(listas[0].Restricciones->Count(), 2);
            }
        }
    }

    // A feed cut inside its values keeps the values before the cut.
    TempDir dir;
    Pequeno().finish(dir.path());
    // The cut falls 2 bytes into the third 4-byte value slot, so the values for nutrients 2 and 3
    // are whole and the third value is lost.
    test::TruncateFile(dir / "FEED.DAT", quarmel::kFeedValuesOffset + 4 * 2 + 2);
    const auto q = Leer(dir.path());
    ASSERT_EQ(q->Insumos->Count(), 1);
    EXPECT_THAT(Numeros(*(*q->Insumos)[0].Valores), ElementsAre(2, 3));
}

// The reader keeps no process-wide state: readers of different directories run side by side.
TEST(QuarmelReaderTest, ReadersRunInParallel) {
    // Directory i holds i+1 feeds and one list named Li, so reading another directory's data would
    // show as a wrong count or name.
    constexpr int kReaders = 4;
    std::vector<std::unique_ptr<TempDir>> dirs;
    for (int i = 0; i < kReaders; ++i) {
        dirs.push_back(std::make_unique<TempDir>());
        QuarmelWriter w;
        w.addNutrient("PRECIO", "$");
        for (int f = 0; f <= i; ++f) w.addFeed("Feed" + std::to_string(f), '0', {{2, 1.0 + i}});
        w.addList({"NLIST" + std::to_string(i), "L" + std::to_string(i), {{2, 1, 2}}, {}});
        w.finish(dirs.back()->path());
    }
    std::vector<int> feeds(kReaders, -1);
    std::vector<std::string> lists(kReaders);
    std::vector<std::thread> threads;
    for (int i = 0; i < kReaders; ++i) {
        // Each thread writes only its own element of feeds and lists, so no lock is needed; join
        // makes the writes visible before the checks.
        threads.emplace_back([&, i] {
            // Twenty rounds per thread give the readings room to overlap.
            for (int round = 0; round < 20; ++round) {
                TQuarmel q(dirs[i]->path());
                q.Leer();
                feeds[i] = q.Insumos->Count();
                lists[i] = (*(*q.Categorias)[0].ListasN)[0].Nombre;
            }
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < kReaders; ++i) {
        EXPECT_EQ(feeds[i], i + 1);
        EXPECT_EQ(lists[i], "NL" + std::to_string(i));
    }
}

// What a directory written from a model reads back as.
TEST(QuarmelReaderTest, WriterRoundTripsAModel) {
    // The first directory's model is written out again and read back, and must match field for
    // field.
    TempDir first;
    Pequeno().finish(first.path());
    const auto a = Leer(first.path());

    TempDir second;
    const auto& cat = (*a->Categorias)[0];
    QuarmelWriter::fromModel(*a->Nutrientes, *a->Insumos, cat.ListasN.get(), cat.ListasI.get())
        .finish(second.path());
    const auto b = Leer(second.path());

    EXPECT_EQ(Nombres(*b->Nutrientes), Nombres(*a->Nutrientes));
    EXPECT_EQ(Numeros(*b->Nutrientes), Numeros(*a->Nutrientes));
    ASSERT_EQ(b->Insumos->Count(), a->Insumos->Count());
    for (int i = 0; i < a->Insumos->Count(); ++i) {
        const auto& x = (*a->Insumos)[i];
        const auto& y = (*b->Insumos)[i];
        EXPECT_EQ(y.Nombre, x.Nombre);
        EXPECT_EQ(y.Numero, x.Numero);
        // Redondeo survives the round trip, so the writer has to map it back to a rounding code.
        EXPECT_EQ(y.Redondeo, x.Redondeo);
        ASSERT_EQ(y.Valores->Count(), x.Valores->Count());
        for (int v = 0; v < x.Valores->Count(); ++v) {
            EXPECT_EQ((*y.Valores)[v].Numero, (*x.Valores)[v].Numero);
            // Exact equality: a value read once must read the same after another write and read.
            EXPECT_EQ((*y.Valores)[v].Valor, (*x.Valores)[v].Valor);
        }
    }
    const auto& cat2 = (*b->Categorias)[0];
    EXPECT_EQ(Nombres(*cat2.ListasN), Nombres(*cat.ListasN));
    EXPECT_EQ(Nombres(*cat2.ListasI), Nombres(*cat.ListasI));
}

}  // namespace
}  // namespace vertek::readers
