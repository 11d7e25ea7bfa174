/*
 * Tests the RAK reader by building byte images with the test-support writer, saving each to a
 * scratch directory and checking either the model Leer fills in or the vertek::Error it throws.
 * The fixture's open writes an image and constructs a reader on it. read expects the open to
 * succeed and then calls Leer. readFailing additionally requires Leer to throw an exact message
 * and leave Error set. Most damage tests start from SampleRak and overwrite one tag or count, or
 * truncate the image, then check which section the message names and what the partly filled model
 * still holds. The last tests cover a missing path, a directory, a FIFO and an empty file at
 * construction time.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <string>

#include "readers/RakImport.h"
#include "support/RakWriter.h"
#include "support/TempDir.h"

using namespace vertek::readers;
using vertek::test::RakContent;
using vertek::test::RakImage;
using vertek::test::TempDir;

namespace {

class RakImportTest : public ::testing::Test {
protected:
    // Writes `image` to a scratch file and returns a reader constructed on it.
    std::unique_ptr<TRakImport> open(const RakImage& image) {
        // The counter gives every image in a test its own file name, so the loops below never
        // write over a file that an earlier reader in the same test was built on.
        const auto path = dir_ / ("file" + std::to_string(files_++) + ".rak");
        image.Save(path);
        return std::make_unique<TRakImport>(path);
    }
    std::unique_ptr<TRakImport> read(const RakImage& image) {
        auto reader = open(image);
        // OpenError is streamed only to explain a failed open; Leer is still called after a failed
        // expectation, so a bad open also shows up as a read failure.
        EXPECT_FALSE(reader->Error) << reader->OpenError();
        reader->Leer();
        return reader;
    }
    // Reads `image` expecting Leer to fail with `message`; returns the reader for inspection.
    std::unique_ptr<TRakImport> readFailing(const RakImage& image, const std::string& message) {
        auto reader = open(image);
        EXPECT_FALSE(reader->Error);
        // Only vertek::Error is caught; an exception of any other type escapes the helper and
        // fails the test on its own, and a normal return reaches ADD_FAILURE.
        try {
            reader->Leer();
            ADD_FAILURE() << "no exception, expected " << message;
        } catch (const vertek::Error& e) {
            EXPECT_EQ(e.what(), message);
        }
        // The reader is expected to set its Error flag when Leer fails, not only when the
        // constructor fails.
        EXPECT_TRUE(reader->Error);
        return reader;
    }

    TempDir dir_{"vertek-rak"};
    int files_ = 0;
};

// Every tag-check message is this prefix followed by the section name; rakError("") gives the bare
// prefix that the truncation test matches at the start of a message.
std::string rakError(const std::string& section) {
    return "Error al leer archivo RAK - " + section;
}

}  // namespace

TEST_F(RakImportTest, ReadsEverySectionOfAFile) {
    const auto r = read(vertek::test::WriteRak(vertek::test::SampleRak()));
    EXPECT_FALSE(r->Error);
    EXPECT_EQ(r->Cabecera1, -2);
    EXPECT_EQ(r->Cabecera2, 200);
    EXPECT_EQ(r->Cabecera3, -123456789);
    EXPECT_EQ(r->Cabecera4, 7);
    EXPECT_EQ(r->CatActual, 0);  // the stored current category (4) is not applied
    EXPECT_EQ(r->NutPrecio, 1);  // from the first category
    EXPECT_EQ(r->NutMS, 2);

    ASSERT_EQ(r->Nutrientes->Count(), 3);
    EXPECT_EQ((*r->Nutrientes)[2].Nombre, "Prote\xEDna bruta");
    EXPECT_EQ((*r->Nutrientes)[2].Unidad, "% MS");
    EXPECT_EQ((*r->Nutrientes)[2].Numero, 5);

    ASSERT_EQ(r->Insumos->Count(), 2);
    const TInsumoItem& maiz = (*r->Insumos)[0];
    EXPECT_EQ(maiz.Nombre, "Ma\xEDz grano");
    EXPECT_EQ(maiz.Redondeo, 1);
    EXPECT_EQ(maiz.Numero, 10);
    ASSERT_EQ(maiz.Valores->Count(), 3);
    EXPECT_EQ((*maiz.Valores)[1].Numero, 2);
    EXPECT_EQ((*maiz.Valores)[1].Valor, 88.5);
    EXPECT_EQ((*r->Insumos)[1].Redondeo, -2);

    ASSERT_EQ(r->Categorias->Count(), 2);
    const TCategoriaItem& vacas = (*r->Categorias)[0];
    EXPECT_EQ(vacas.Nombre, "Vacas en lactancia");
    EXPECT_EQ(vacas.Numero, 3);
    EXPECT_EQ(vacas.NutPrecio, 1);
    EXPECT_EQ(vacas.NutMS, 2);
    EXPECT_EQ(vacas.TCO, 1);
    ASSERT_EQ(vacas.Mezclas->Count(), 1);
    // The literal is split because "\xF1ana" would be parsed as a single longer hex escape; the
    // bytes are CP1252 and are compared without conversion to UTF-8.
    EXPECT_EQ((*vacas.Mezclas)[0].Nombre,
              "Mezcla ma\xF1"
              "ana");
    ASSERT_EQ((*vacas.Mezclas)[0].Valores->Count(), 2);
    EXPECT_EQ((*(*vacas.Mezclas)[0].Valores)[0].Numero, 10);
    EXPECT_EQ((*(*vacas.Mezclas)[0].Valores)[0].Valor, 12.5);

    ASSERT_EQ(vacas.ListasN->Count(), 1);
    const TListaRestrItem& energia = (*vacas.ListasN)[0];
    // Split for the same reason: after "\xED" the letter 'a' would otherwise continue the hex
    // escape.
    EXPECT_EQ(energia.Nombre,
              "NEnerg\xED"
              "a");
    EXPECT_EQ(energia.Numero, 4);
    ASSERT_EQ(energia.Restricciones->Count(), 2);
    EXPECT_EQ((*energia.Restricciones)[0].Numero, 5);
    EXPECT_EQ((*energia.Restricciones)[0].Minimo, 16);
    EXPECT_EQ((*energia.Restricciones)[0].Maximo, 18.5);
    ASSERT_EQ(vacas.ListasI->Count(), 1);
    EXPECT_EQ((*vacas.ListasI)[0].Nombre, "IForrajes");

    ASSERT_EQ(vacas.RefsI->Count(), 2);
    EXPECT_EQ((*vacas.RefsI)[1].Numero, 11);
    ASSERT_EQ(vacas.RefsN->Count(), 3);
    EXPECT_EQ((*vacas.RefsN)[2].Numero, 5);

    const TCategoriaItem& secas = (*r->Categorias)[1];
    EXPECT_EQ(secas.Nombre, "Vacas secas");
    EXPECT_EQ(secas.NutPrecio, 2);
    EXPECT_EQ((*secas.ListasI)[0].Nombre, "IGranos");
    EXPECT_EQ((*secas.RefsN)[0].Numero, 5);
}

TEST_F(RakImportTest, SmallestReadableFileIs91Bytes) {
    const RakImage image = vertek::test::WriteRak(vertek::test::MinimalRak("C"));
    ASSERT_EQ(image.bytes.size(), 91u);
    const auto r = read(image);
    EXPECT_EQ(r->Nutrientes->Count(), 0);
    EXPECT_EQ(r->Insumos->Count(), 0);
    ASSERT_EQ(r->Categorias->Count(), 1);
    const TCategoriaItem& c = (*r->Categorias)[0];
    EXPECT_EQ(c.Nombre, "C");
    EXPECT_EQ(c.Mezclas->Count() + c.ListasN->Count() + c.ListasI->Count() + c.RefsI->Count() +
                  c.RefsN->Count(),
              0);
}

TEST_F(RakImportTest, FileWithoutCategoriesFailsWithListIndexError) {
    RakContent content;
    // The default content is written with its leading text cleared and with no category records,
    // which gives exactly 42 bytes.
    content.Texto.clear();
    const RakImage image = vertek::test::WriteRak(content);
    ASSERT_EQ(image.bytes.size(), 42u);
    // Because the top-level NutPrecio and NutMS come from category 0, an empty category list fails
    // with an index error, not a section message.
    const auto r = readFailing(image, "List index out of bounds (0)");
    EXPECT_EQ(r->Categorias->Count(), 0);
}

TEST_F(RakImportTest, LeadingTextIsPassedOver) {
    // The lengths 0, 1 and 255 cover the empty text, the shortest text and the largest length a
    // single length byte can hold; each case must still reach the category name.
    for (std::string texto : {std::string(), std::string("x"), std::string(255, 'T')}) {
        RakContent c = vertek::test::MinimalRak("Vacas");
        c.Texto = texto;
        EXPECT_EQ(read(vertek::test::WriteRak(c))->Categorias->operator[](0).Nombre, "Vacas");
    }
}

// Every tag check, with the section its message names. Each row damages the first (or the
// given) occurrence of the tag in a file holding every kind of record.
struct TagCase {
    // Section name as it appears in the error message; SetTag also uses it to find the tag in the
    // image.
    const char* section;
    // Zero-based index among the tags of that section, so 2 damages the third Nutriente record.
    int occurrence;
    // Value written over the tag; the rows use 0, 0xFFFF and values near the ones the file holds.
    std::uint16_t wrongTag;
};

class RakTagTest : public RakImportTest, public ::testing::WithParamInterface<TagCase> {};

TEST_P(RakTagTest, WrongTagNamesItsSection) {
    const TagCase& c = GetParam();
    RakImage image = vertek::test::WriteRak(vertek::test::SampleRak());
    // Only this one tag changes, so the failure must name exactly this section and no earlier
    // check may trip.
    image.SetTag(c.section, c.occurrence, c.wrongTag);
    readFailing(image, rakError(c.section));
}

INSTANTIATE_TEST_SUITE_P(
    EveryTag, RakTagTest,
    ::testing::Values(
        TagCase{"KGenral", 0, 0}, TagCase{"Nutrientes", 0, 1013}, TagCase{"Nutriente", 0, 1007},
        TagCase{"Nutriente", 2, 0xFFFF}, TagCase{"Insumos", 0, 1012}, TagCase{"Insumo", 0, 1006},
        TagCase{"Insumo", 1, 0}, TagCase{"KSwpVal", 0, 1004}, TagCase{"KSwpVal", 4, 0},
        TagCase{"Categorias", 0, 1034}, TagCase{"Categoria", 0, 1010}, TagCase{"Categoria", 1, 0},
        TagCase{"Formula", 0, 1007}, TagCase{"Mezcla Manual", 0, 1041},
        TagCase{"KResColN", 0, 1038}, TagCase{"KResColI", 0, 1038},
        TagCase{"Lista de restricciones", 0, 1004}, TagCase{"Restricci\u00f3n", 0, 1005},
        TagCase{"KPtrColI", 0, 1014}, TagCase{"KPtrColN", 0, 1039}, TagCase{"KPtrSwp", 0, 1038},
        TagCase{"KSwpVal", 6, 1003 + 1}, TagCase{"KPtrColN", 1, 0}));

TEST_F(RakImportTest, ItemsBeforeAFailureStayInTheModel) {
    RakImage image = vertek::test::WriteRak(vertek::test::SampleRak());
    image.SetTag("Restricci\u00f3n", 3, 0);  // inside the second category's first list
    const auto r = readFailing(image, rakError("Restricci\u00f3n"));
    ASSERT_EQ(r->Categorias->Count(), 2);
    EXPECT_EQ((*r->Categorias)[0].RefsN->Count(), 3);  // the first category is complete
    const TCategoriaItem& secas = (*r->Categorias)[1];
    EXPECT_EQ(secas.Nombre, "Vacas secas");
    EXPECT_EQ(secas.Mezclas->Count(), 1);
    ASSERT_EQ(secas.ListasN->Count(), 1);  // appended before its fields were read
    EXPECT_EQ((*secas.ListasN)[0].Restricciones->Count(), 1);
    EXPECT_EQ((*secas.ListasN)[0].Nombre, "");
    // Collections that are not reached before the failure stay null rather than empty, so code
    // using a partial model must check for null.
    EXPECT_EQ(secas.ListasI, nullptr);  // not reached
    EXPECT_EQ(r->NutPrecio, 0);         // set only after the categories
}

TEST_F(RakImportTest, BoundedTextsAreCut) {
    RakContent c = vertek::test::MinimalRak(std::string(200, 'c'));
    // Each text is tried one past its limit and exactly at it: names keep 25 bytes and units keep
    // 12, so 26 and 13 are cut while 25 and 12 are kept.
    vertek::test::AddNutriente(c.Nutrientes, std::string(26, 'n'), std::string(13, 'u'), 1);
    vertek::test::AddNutriente(c.Nutrientes, std::string(25, 'n'), std::string(12, 'u'), 2);
    vertek::test::AddInsumo(c.Insumos, std::string(40, 'i'), 0, 1);
    vertek::test::AddMezcla(c.Categorias[0], std::string(255, 'm'), {});
    vertek::test::AddLista(*c.Categorias[0].ListasN, std::string(100, 'l'), 1, {});
    const auto r = read(vertek::test::WriteRak(c));
    EXPECT_EQ((*r->Nutrientes)[0].Nombre, std::string(25, 'n'));
    EXPECT_EQ((*r->Nutrientes)[0].Unidad, std::string(12, 'u'));
    EXPECT_EQ((*r->Nutrientes)[1].Nombre, std::string(25, 'n'));
    EXPECT_EQ((*r->Insumos)[0].Nombre, std::string(25, 'i'));
    const TCategoriaItem& cat = (*r->Categorias)[0];
    EXPECT_EQ(cat.Nombre, std::string(200, 'c'));
    EXPECT_EQ((*cat.Mezclas)[0].Nombre, std::string(255, 'm'));
    // Lists in ListasN get an "N" prefix (ListasI gets "I", as in "IVacia"), so the 100-byte name
    // comes back as 101 bytes.
    EXPECT_EQ((*cat.ListasN)[0].Nombre, "N" + std::string(100, 'l'));
}

TEST_F(RakImportTest, StoredRealsAreTruncatedToFourDecimals) {
    RakContent c = vertek::test::MinimalRak();
    vertek::test::AddInsumo(
        c.Insumos, "Sal", 0, 1,
        {{1, 0.7}, {2, 12.34}, {3, 0.3}, {4, 2.71828}, {5, -1.23456}, {6, 0.00009}});
    vertek::test::AddLista(*c.Categorias[0].ListasN, "Limites", 1, {{1, -5, 1e30}, {2, 1e30, -5}});
    const auto r = read(vertek::test::WriteRak(c));
    // Values are cut toward zero, not rounded: 2.71828 gives 2.7182 and -1.23456 gives -1.2345,
    // and 0.00009 gives 0. 0.7 and 12.34 also come back one unit lower in the fourth decimal,
    // while 0.3 does not.
    const double expected[] = {0.6999, 12.3399, 0.3, 2.7182, -1.2345, 0.0};
    const TValueList& v = *(*r->Insumos)[0].Valores;
    ASSERT_EQ(v.Count(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i].Valor, expected[i]) << i;
    const TRestriccionList& lim = *(*(*r->Categorias)[0].ListasN)[0].Restricciones;
    EXPECT_EQ(lim[0].Minimo, -5);
    EXPECT_EQ(lim[0].Maximo, 0);  // above 1e27: no upper limit
    // The 1e30 rule holds for the minimum as well: either bound above 1e27 reads as 0.
    EXPECT_EQ(lim[1].Minimo, 0);
    EXPECT_EQ(lim[1].Maximo, -5);
}

TEST_F(RakImportTest, RealOutOfRangeFailsTheRead) {
    RakContent c = vertek::test::MinimalRak();
    vertek::test::AddInsumo(c.Insumos, "Raro", 0, 1, {{1, 1e20}});
    // 1e20 lies below the 1e27 cut-off yet cannot be converted, so the read fails instead of
    // storing 0.
    const auto r = readFailing(vertek::test::WriteRak(c), "Invalid floating point operation");
    // The feed and its single value were appended before the failing conversion, so both stay in
    // the model.
    ASSERT_EQ(r->Insumos->Count(), 1);
    EXPECT_EQ((*r->Insumos)[0].Valores->Count(), 1);
}

TEST_F(RakImportTest, ZeroAndNegativeCountsGiveEmptyLists) {
    // Every collection of the minimal file is empty; a negative count reads the same as 0.
    for (std::int16_t count : {std::int16_t{0}, std::int16_t{-1}, std::int16_t{-32768}}) {
        SCOPED_TRACE(count);
        RakImage image = vertek::test::WriteRak(vertek::test::MinimalRak());
        for (const char* s : {"Nutrientes", "Insumos", "Categoria", "KResColN", "KResColI",
                              "KPtrColI", "KPtrColN"}) {
            image.SetCount(s, 0, count);
        }
        const auto r = read(image);
        EXPECT_EQ(r->Nutrientes->Count(), 0);
        EXPECT_EQ((*r->Categorias)[0].RefsN->Count(), 0);
    }
    // Negative value counts inside records: the record continues right after its header.
    RakContent c = vertek::test::MinimalRak();
    vertek::test::AddInsumo(c.Insumos, "Agua", 0, 7);
    vertek::test::AddMezcla(c.Categorias[0], "Nada", {});
    vertek::test::AddLista(*c.Categorias[0].ListasI, "Vacia", 3, {});
    RakImage image = vertek::test::WriteRak(c);
    // SetCount returns the image so calls can be chained; each one changes the first count of the
    // named section.
    image.SetCount("Insumo", 0, -7)
        .SetCount("Mezcla Manual", 0, -1)
        .SetCount("Lista de restricciones", 0, -300);
    const auto r = read(image);
    // A negative value count skips no bytes, so fields after the header, such as the number and
    // the names, still line up.
    EXPECT_EQ((*r->Insumos)[0].Numero, 7);
    EXPECT_EQ((*(*r->Categorias)[0].Mezclas)[0].Nombre, "Nada");
    EXPECT_EQ((*(*r->Categorias)[0].ListasI)[0].Nombre, "IVacia");
}

TEST_F(RakImportTest, CountsLargerThanTheRecordsFailAtTheMissingRecord) {
    // Each row raises one count to 32767, the largest 16-bit value. The reader then runs past the
    // real records and fails at the next tag it expects, which belongs to the section in the
    // second column.
    const struct {
        const char* countOf;
        const char* failingSection;
    } cases[] = {
        {"Nutrientes", "Nutriente"},
        {"Insumos", "Insumo"},
        {"Insumo", "KSwpVal"},
        {"Categorias", "Categoria"},
        {"Categoria", "Formula"},
        {"KResColN", "Lista de restricciones"},
        {"Lista de restricciones", "Restricci\u00f3n"},
        {"KPtrColN", "KPtrSwp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.countOf);
        RakImage image = vertek::test::WriteRak(vertek::test::SampleRak());
        image.SetCount(c.countOf, 0, 32767);
        readFailing(image, rakError(c.failingSection));
    }
}

TEST_F(RakImportTest, ShortReadsFollowTheFileEnd) {
    const RakImage full = vertek::test::WriteRak(vertek::test::SampleRak());
    // The second category's name "Vacas secas": length byte, 11 bytes, then the 2-byte number
    // and its first list collection.
    const std::size_t nameAt = full.TagOffset("KResColN", 1) - 2 - 11 - 1;
    ASSERT_EQ(full.bytes[nameAt], 11);

    // A text cut short keeps its stored length, the missing bytes zero; numbers past the end
    // read 0, so the next tag check names the section.
    RakImage cut = full;
    // Keeping nameAt + 5 bytes leaves the length byte and "Vaca". The other 7 name bytes read as
    // zero, the number reads 0 and the KResColN tag reads 0, which fails its check.
    auto r = readFailing(cut.Truncate(nameAt + 1 + 4), rakError("KResColN"));
    EXPECT_EQ((*r->Categorias)[1].Nombre, std::string("Vaca") + std::string(7, '\0'));
    EXPECT_EQ((*r->Categorias)[1].Numero, 0);

    // A length byte past the end reads as an empty text.
    cut = full;
    // With the length byte itself cut off the name is empty, but the second category was already
    // appended, so its empty name can be checked.
    r = readFailing(cut.Truncate(nameAt), rakError("KResColN"));
    EXPECT_EQ((*r->Categorias)[1].Nombre, "");
    EXPECT_EQ((*r->Categorias)[0].Nombre, "Vacas en lactancia");
}

TEST_F(RakImportTest, EveryTruncationFailsCleanly) {
    const RakImage full = vertek::test::WriteRak(vertek::test::SampleRak());
    // Numbers past the end read as 0, so a few cuts near the end still read: into the last
    // selection's number, the last category's nutrient numbers and code, the trailing category
    // number, or right before the count of the last selection collection (a count of 0). Any
    // other cut fails with a section message (or the empty category list).
    const std::size_t tail = 2 + 2 + 1 + 2;
    const std::size_t lastCollection = full.TagOffset("KPtrColN", 1);
    const std::size_t lastNumber = full.TagOffset("KPtrSwp", 6) + 2;  // the last selection
    // Every prefix of the image is tried, from 0 bytes up to one byte short of the full file.
    for (std::size_t size = 0; size < full.bytes.size(); ++size) {
        SCOPED_TRACE(size);
        RakImage cut = full;
        cut.Truncate(size);
        auto reader = open(cut);
        // Opening never fails on a short file, so each cut is reported by Leer, not by the
        // constructor.
        ASSERT_FALSE(reader->Error);
        if (size >= full.bytes.size() - tail || size == lastCollection + 2 || size == lastNumber ||
            size == lastNumber + 1) {
            // No try here: a throw at one of these sizes escapes the loop and fails the test.
            reader->Leer();
            continue;
        }
        try {
            reader->Leer();
            ADD_FAILURE() << "a truncated file read without error";
        } catch (const vertek::Error& e) {
            const std::string m = e.what();
            // rfind with position 0 checks that the message starts with the section prefix.
            EXPECT_TRUE(m.rfind(rakError(""), 0) == 0 || m == "List index out of bounds (0)") << m;
        }
        EXPECT_TRUE(reader->Error);
    }
}

TEST_F(RakImportTest, UnopenableFileSetsErrorAndHoldsNoLists) {
    const auto missing = dir_ / "no-such.rak";
    TRakImport reader(missing);
    EXPECT_TRUE(reader.Error);
    EXPECT_EQ(reader.Nutrientes, nullptr);
    EXPECT_EQ(reader.Insumos, nullptr);
    EXPECT_EQ(reader.Categorias, nullptr);
    EXPECT_NE(reader.OpenError().find(missing.string()), std::string::npos) << reader.OpenError();
    // The open message includes the path and the system's description of the failure.
    EXPECT_NE(reader.OpenError().find("No such file or directory"), std::string::npos);

    // A directory path is refused at construction as well, with its own system message.
    TRakImport onDirectory(dir_.path());
    EXPECT_TRUE(onDirectory.Error);
    EXPECT_NE(onDirectory.OpenError().find("Is a directory"), std::string::npos);
}

TEST_F(RakImportTest, NonRegularFileIsRefused) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no FIFOs";
#else
    // A FIFO could block the reader without end. The test holds the FIFO open for writing (so
    // opening it cannot block) with a little data in it, so a reader that accepted it would
    // construct without error instead of hanging.
    const auto fifo = dir_ / "cola.rak";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // O_RDWR with O_NONBLOCK opens the FIFO without waiting for a partner, and this descriptor
    // keeps it open while the reader is built.
    const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "\0\0\0\0", 4), 4);
    TRakImport reader(fifo);
    ::close(fd);
    EXPECT_TRUE(reader.Error);
    // When the file is refused no file object is kept, so Archivo stays null.
    EXPECT_EQ(reader.Archivo, nullptr);
    EXPECT_NE(reader.OpenError().find(fifo.string()), std::string::npos) << reader.OpenError();
    EXPECT_NE(reader.OpenError().find("Not a regular file"), std::string::npos);
#endif
}

TEST_F(RakImportTest, EmptyFileOpensAndFailsAtTheGeneralTag) {
    // An empty image still opens. The first number read is 0, so the general tag check fails at
    // once, before Cabecera1 is set or any list is created.
    auto r = readFailing(RakImage{}, rakError("KGenral"));
    EXPECT_EQ(r->Cabecera1, 0);
    EXPECT_EQ(r->Nutrientes, nullptr);
}
