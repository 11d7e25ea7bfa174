/*
 * Tests the DB.def profile file of a container. WriteNewDefFile lays out a fresh file with User,
 * Sec and Def sections. ReadDefFile parses a folder's DB.def into a TDBDef and sets the
 * ContainerState stage, CheckDefFile refuses a version or an owner, and WriteDefFile saves a
 * TDBDef back. Each case runs in its own TempDir and compares raw bytes, so line endings, key
 * order and quoting are all checked. The Locale passed in sets the decimal separator of Ver and
 * the date format of the creation comment.
 */
#include "container/DBDef.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ProfileFile.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace vertek::container {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;
using namespace std::chrono;

// Point separator and an empty date format, which the first test shows yields dd/mm/yyyy.
platform::Locale pointLocale() { return platform::Locale{'.', ""}; }
// Comma separator with an explicit day.month.year format.
platform::Locale commaLocale() { return platform::Locale{',', "%d.%m.%Y"}; }

// A fixed creation date so the Comentario text can be compared exactly.
constexpr year_month_day kDate{year{2026}, month{2}, day{9}};

TEST(DBDef, NewFileForAContainer) {
    struct Case {
        platform::Locale locale;
        const char* date;
        const char* ver;
    };
    const Case cases[] = {
        {pointLocale(), "09/02/2026", "1110.03"},  // no date format: dd/mm/yyyy
        {commaLocale(), "09.02.2026", "1110,03"},
    };
    for (const auto& c : cases) {
        vertek::test::TempDir dir;
        // Only the file name of this Windows path, Base.tld, becomes Nombre; the folder part is
        // dropped.
        WriteNewDefFile(dir.path(), "C:\\Datos\\Base.tld", c.locale, kDate);
        // Expected bytes: CRLF line endings, keys in this order, an empty Autor and zero defaults
        // elsewhere.
        const std::string file = std::string() +
                                 "[User]\r\n"
                                 "Nombre=Base.tld\r\n"
                                 "Autor=\r\n"
                                 "Comentario=Creado por Bovira 1.01 (" +
                                 c.date + ")\r\n" +
                                 "[Sec]\r\n"
                                 "Password=0\r\n"
                                 "Acceso=0\r\n"
                                 "[Def]\r\n"
                                 "Ver=" +
                                 c.ver + "\r\n" +
                                 "Precio=0\r\n"
                                 "MS=0\r\n"
                                 "Categoria=0\r\n"
                                 "EnBaseFresca=0\r\n";
        EXPECT_EQ(readFile(dir / "DB.def"), file);
        ContainerState state;
        const TDBDef def = ReadDefFile(dir.path(), state, c.locale);
        TDBDef expected;
        expected.Nombre = "Base.tld";
        expected.Comentario = std::string("Creado por Bovira 1.01 (") + c.date + ")";
        // Ver is held as the version times 10000, so "1110.03" or "1110,03" both become 11100300.
        expected.Ver = 11100300;
        EXPECT_EQ(def, expected);
        EXPECT_EQ(state.Stage, kStageReadDefFile);
        // A freshly written file carries a version that CheckDefFile accepts.
        EXPECT_NO_THROW(CheckDefFile(def, state));
    }
    // A Unix path and a name with a Windows-1252 letter.
    vertek::test::TempDir dir;
    // Nombre is stored in Windows-1252, so the two UTF-8 bytes of the accented letter come back as
    // the single byte 0xF3.
    WriteNewDefFile(dir.path(), "/home/ana/Raci\u00F3n.tlk", pointLocale(), kDate);
    ContainerState state;
    EXPECT_EQ(ReadDefFile(dir.path(), state, pointLocale()).Nombre, "Raci\xF3n.tlk");
}

TEST(DBDef, VersionIsReadWithEitherSeparator) {
    struct Case {
        const char* line;  // the Ver line, or "" for none
        std::int64_t expected;
    };
    // Section and key names match in any letter case, and blanks around the value are ignored. A
    // missing fraction counts as 00. Anything other than a plain number with at most one
    // separator, such as a thousands group, text or an exponent, reads as 0.
    const Case cases[] = {
        {"Ver=1110.03", 11100300},
        {"Ver=1110,03", 11100300},
        {"ver = 1110.01 ", 11100100},
        {"Ver=1110", 11100000},
        {"Ver=1110,00", 11100000},
        {"", 0},
        {"Ver=", 0},
        {"Ver=1,110.03", 0},
        {"Ver=version", 0},
        {"Ver=1e30", 0},
    };
    // Both separators are read in either locale, so a file written under one locale opens under
    // the other.
    for (const auto& locale : {pointLocale(), commaLocale()}) {
        for (const auto& c : cases) {
            vertek::test::TempDir dir;
            writeFile(dir / "DB.def", std::string("[DEF]\r\n") + c.line + "\r\n");
            ContainerState state;
            EXPECT_EQ(ReadDefFile(dir.path(), state, locale).Ver, c.expected)
                << c.line << " with '" << locale.decimalSeparator << "'";
        }
    }
}

TEST(DBDef, ReadingCutsTextsAndDefaultsWhatIsMissingOrUnreadable) {
    vertek::test::TempDir dir;
    ContainerState state;
    // A missing DB.def gives a default TDBDef rather than an error, and the stage still advances.
    EXPECT_EQ(ReadDefFile(dir.path(), state, pointLocale()), TDBDef{});  // no DB.def at all
    EXPECT_EQ(state.Stage, kStageReadDefFile);

    const std::string comment80(80, 'c');
    // LF endings, a lower-case section name, and values of the wrong kind for their fields.
    writeFile(dir / "DB.def",
              "[user]\nNombre=\xD1u\xF1oa.tld\nComentario=" + comment80 +
                  "\n[SEC]\nPassword=0x10\nAcceso=yes\n"
                  "[Def]\nVer=1110.03\nPrecio=7\nMS=-2\nCategoria=x\nEnBaseFresca=2\n");
    const TDBDef def = ReadDefFile(dir.path(), state, pointLocale());
    EXPECT_EQ(def.Nombre, "\xD1u\xF1oa.tld");  // Windows-1252 bytes, as stored
    // Comentario is cut to 50 characters when read.
    EXPECT_EQ(def.Comentario, std::string(50, 'c'));
    // "0x10" is read as hexadecimal, giving 16.
    EXPECT_EQ(def.Password, 16);
    // "yes" is not taken as true, so Acceso stays false.
    EXPECT_FALSE(def.Acceso);
    EXPECT_EQ(def.Precio, 7);
    EXPECT_EQ(def.MS, -2);
    // The unreadable "x" falls back to 0.
    EXPECT_EQ(def.Categoria, 0);
    // A value of 2 counts as true.
    EXPECT_TRUE(def.EnBaseFresca);

    // The next save writes the shortened text.
    WriteDefFile(dir.path(), def, pointLocale());
    EXPECT_EQ(platform::ProfileFile(dir / "DB.def").readBytes("User", "Comentario", ""),
              std::string(50, 'c'));
}

TEST(DBDef, CheckRefusesUnknownVersionsAndForeignOwners) {
    const std::string kVersion = "El archivo TLK es de una versi\u00F3n no reconocida.";
    const std::string kAccess = "No tiene autorizaci\u00F3n para acceder al archivo TLD TLK.";
    struct Case {
        bool checkVersion;
        std::int64_t ver;
        bool acceso;
        std::int32_t password;
        std::string message;  // empty: the database opens
        std::int32_t stage;
        bool upgrades;
    };
    // With the check on, 11100300 passes and 11100100 passes but schedules both upgrades, while
    // lower versions are refused. Access is refused only when Acceso is set and Password is
    // nonzero, -1 included. The version is checked before access, and switching the version check
    // off still leaves the access check. Stage stays 0 whenever the database opens.
    const Case cases[] = {
        {true, 11100300, false, 0, "", 0, false},
        {true, 11100100, false, 0, "", 0, true},  // both upgrade steps scheduled
        {true, 11100000, false, 0, kVersion, kStageVersionRefused, false},
        {true, 0, false, 0, kVersion, kStageVersionRefused, false},
        {true, 11100300, true, 0, "", 0, false},
        {true, 11100300, true, 5, kAccess, kStageAccessRefused, false},
        {true, 11100300, false, 5, "", 0, false},
        {true, 11100000, true, 5, kVersion, kStageVersionRefused, false},  // version first
        {false, 11100000, false, 0, "", 0, false},
        {false, 0, true, -1, kAccess, kStageAccessRefused, false},
    };
    for (const auto& c : cases) {
        TDBDef def;
        def.Ver = c.ver;
        def.Acceso = c.acceso;
        def.Password = c.password;
        ContainerState state;
        state.CheckVersion = c.checkVersion;
        std::string message;
        // A refusal throws Error with the Spanish message. Without a throw, message stays empty.
        try {
            CheckDefFile(def, state);
        } catch (const Error& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message) << c.ver << ' ' << c.acceso << ' ' << c.password;
        EXPECT_EQ(state.Stage, c.stage) << c.ver;
        EXPECT_EQ(state.NeedIndexUpgrade, c.upgrades) << c.ver;
        EXPECT_EQ(state.NeedColumnUpgrade, c.upgrades) << c.ver;
    }
}

TEST(DBDef, SavingReplacesKeysInPlaceAndKeepsTheRest) {
    vertek::test::TempDir dir;
    // The file holds an extra key, a blank line, an unknown section, and a Def section holding
    // only Ver and MS.
    writeFile(dir / "DB.def",
              "[User]\r\nNombre=Vieja.tld\r\nColor=azul\r\n\r\n"
              "[Sec]\r\nPassword=77\r\nAcceso=0\r\n"
              "[Otra]\r\nClave=valor\r\n"
              "[Def]\r\nVer=1110.01\r\nMS=3\r\n");
    ContainerState state;
    state.CheckVersion = false;
    TDBDef def = ReadDefFile(dir.path(), state, commaLocale());
    EXPECT_EQ(def.Password, 77);
    EXPECT_EQ(def.Ver, 11100100);
    // The trailing blank makes WriteDefFile quote this value.
    def.Autor = "Fennox Vertek - ";
    def.Comentario = "Importado el 09/02/2026";
    def.Precio = 12;
    WriteDefFile(dir.path(), def, commaLocale());
    // Existing keys are rewritten in place, and missing ones are appended to their section ahead
    // of its blank line. Unknown keys and sections are kept. Ver is written as the current version
    // with the locale's comma, not the 1110.01 read.
    EXPECT_EQ(readFile(dir / "DB.def"),
              "[User]\r\nNombre=Vieja.tld\r\nColor=azul\r\n"
              "Autor=\"Fennox Vertek - \"\r\nComentario=Importado el 09/02/2026\r\n\r\n"
              "[Sec]\r\nPassword=0\r\nAcceso=0\r\n"  // SisOpc's password number, not 77
              "[Otra]\r\nClave=valor\r\n"
              "[Def]\r\nVer=1110,03\r\nMS=3\r\nPrecio=12\r\nCategoria=0\r\nEnBaseFresca=0\r\n");
    const TDBDef reread = ReadDefFile(dir.path(), state, pointLocale());
    EXPECT_EQ(reread.Autor, "Fennox Vertek - ");  // quoted, so the trailing blank survives
    // Read with the point locale, the comma-written Ver still gives 11100300.
    EXPECT_EQ(reread.Ver, 11100300);
}

TEST(DBDef, FileNameInAnotherLetterCaseIsUsedInPlace) {
    vertek::test::TempDir dir;
    // The same file name in other letter case, with a key TDBDef does not hold.
    writeFile(dir / "db.DEF", "[Def]\nVer=1110.03\nExtra=1\n");
    ContainerState state;
    TDBDef def = ReadDefFile(dir.path(), state, pointLocale());
    EXPECT_EQ(def.Ver, 11100300);
    WriteDefFile(dir.path(), def, pointLocale());
    // The file keeps its name (on a system where names ignore letter case, "DB.def" would
    // find it too, so the folder's listing is what tells).
    std::vector<std::string> names;
    // The listing shows the actual name on disk, which a path lookup on a case-blind system would
    // hide.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"db.DEF"});
    // The unknown key survives the save.
    EXPECT_NE(readFile(dir / "db.DEF").find("Extra=1"), std::string::npos);
}

TEST(DBDef, RefusedWritesRaiseWithThePath) {
    vertek::test::TempDir dir;
    writeFile(dir / "file", "x");
    // One folder does not exist and one path runs beneath a regular file; neither can hold DB.def.
    for (const fs::path& target : {dir / "missing", dir / "file" / "sub"}) {
        // The error text names the DB.def path inside the target.
        const std::string expected = "Unable to write to " + (target / "DB.def").string();
        try {
            WriteNewDefFile(target, "Base.tld", pointLocale(), kDate);
            ADD_FAILURE() << "WriteNewDefFile must fail in " << target;
        } catch (const platform::ProfileWriteError& e) {
            EXPECT_EQ(e.what(), expected);
        }
        try {
            // WriteDefFile creates no folder either and raises the same ProfileWriteError.
            WriteDefFile(target, TDBDef{}, pointLocale());
            ADD_FAILURE() << "WriteDefFile must fail in " << target;
        } catch (const platform::ProfileWriteError& e) {
            EXPECT_EQ(e.what(), expected);
        }
    }
}

}  // namespace
}  // namespace vertek::container
