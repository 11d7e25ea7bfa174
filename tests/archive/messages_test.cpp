// Message sets, text filling and the shortening of names for dialog lines.

#include "archive/Messages.h"

#include <gtest/gtest.h>

#include "archive/Archiver.h"
#include "archive/ArchiverMisc.h"

using namespace vertek::archive;

TEST(Messages, FillingTextsAsTheDialogsShowThem) {
    // %.0n prints a number with no decimals and a thousands separator, which is '.' unless a third
    // argument gives another, as the next line does with ','.
    EXPECT_EQ(formatMessage("Agregando %s (%.0n)", {std::string("TN.db"), 1234567.0}),
              "Agregando TN.db (1.234.567)");
    // 999 has no thousands group, so the ',' separator never shows.
    EXPECT_EQ(formatMessage("Adding %s (%.0n)", {std::string("x"), 999.0}, ','), "Adding x (999)");
    EXPECT_EQ(formatMessage("Extrayendo %s (%d)", {std::string("a"), std::int64_t{-5}}),
              "Extrayendo a (-5)");
    EXPECT_EQ(formatMessage("%.0n bytes  %s", {1000.0, std::string("01/02/2003 04:05:06")}),
              "1.000 bytes  01/02/2003 04:05:06");
    // %% gives a literal percent sign, and a %s with no argument left expands to nothing, which
    // leaves the trailing blank.
    EXPECT_EQ(formatMessage("100%% %s", {}), "100% ");
}

TEST(Messages, LanguagesAndTheContainerSet) {
    TArchiver a;
    a.SetLanguage(TLanguage::lgEnglish);
    EXPECT_EQ(a.Messages().BadCRC, "Bad CRC: data stored in the archive is corrupted");
    EXPECT_EQ(dialogCaptions().Yes, "&Yes");
    // A language without its own table falls back to the English texts.
    a.SetLanguage(TLanguage::lgGerman);  // no table of its own: English texts
    EXPECT_EQ(a.Messages().UnknownVersion, "Unknown version");
    setContainerSettings(a);
    EXPECT_EQ(a.Messages().YesToAll, "Si a &todo");
    // The dialogs keep the built-in Spanish captions.
    EXPECT_EQ(dialogCaptions().YesToAll, "Si a &Todo");
    EXPECT_EQ(dialogCaptions().CanContinue, "¿ Desea continuar ?");
    EXPECT_EQ(a.Messages().NeedExtractPath,
              "Es necesario la trayectoria de extracción (property ExtractPath)");
}

TEST(Messages, ShorteningNamesToFiftyCharacters) {
    EXPECT_EQ(shortenName("short\\name.db"), "short\\name.db");
    const std::string longFile(60, 'f');
    // "dir\" plus 60 letters is 64 characters. Only 47 letters of the file name are kept, plus
    // "...", for exactly 50, and the folder is dropped.
    EXPECT_EQ(shortenName("dir\\" + longFile), std::string(47, 'f') + "...");
    // The 55-character path drops its middle folders for "...", keeping the drive, the first and
    // last folders and the file name (29 characters).
    EXPECT_EQ(shortenName("C:\\primero\\segundo\\tercero\\cuarto\\quinto\\sexto\\tabla.db"),
              "C:\\primero\\...\\sexto\\tabla.db");
    // With only one folder, and that folder too long, the folder itself becomes "...".
    EXPECT_EQ(shortenName("C:\\unsolodirectoriomuylargoparaquenoquepaenlalinea\\tabla.db"),
              "C:\\...\\tabla.db");
}

TEST(Messages, FileMasksMatchLettersOfEitherCaseAccentsIncluded) {
    struct Case {
        const char* name;
        const char* mask;
        bool matches;
    };
    const Case cases[] = {
        {"NUT.DB", "*.db", true},       {"Año.DB", "año.*", true},
        {"AÑO.db", "año.db", true},     {"año.dbx", "*.db", false},
        {"Ñandú", "ñandú.*", true},     {"Ñandú", "?andú", true},  // '?' is one letter
        {"ÉXITO.PX", "éxito.p?", true}, {"EXITO.PX", "éxito.*", false},
        {"漢字.db", "漢?.DB", true},    {"anything", "*.*", true},
    };
    // Matching ignores case for accented letters as well (Año/año, Ñ/ñ, É/é) but does not equate É
    // with E. '?' matches one whole character even when it takes several bytes, as with 漢.
    for (const auto& c : cases)
        EXPECT_EQ(matchesFilter(c.name, c.mask), c.matches) << c.name << " / " << c.mask;
}
