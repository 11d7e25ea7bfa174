/*
 * Checks ProfileFile, an INI-style store built from bytes or from a path. Section and key names
 * match without regard to letter case, and values are trimmed unless quoted. Integers are read in
 * decimal or hexadecimal within 32 bits, and reads are cut at 2047 characters. Text is
 * Windows-1252 in the stored bytes and UTF-8 through the string calls, while readBytes and
 * writeBytes pass bytes through unchanged. Writes replace a key where it stands or append it to
 * its section or to a new section, and toBytes ends every line with CRLF. A failed save throws
 * ProfileWriteError, leaves the existing file as it was and leaves no DB.def.tmp~ behind.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/ProfileFile.h"
#include "support/FailingFileLayer.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace vertek::platform {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// The sample mixes CRLF and LF line ends, a comment, trailing blanks, a blank line, an unknown
// section, and the same key twice in one section (PASSWORD and Password).
const char* const kSample =
    "; written by hand\r\n"
    "[User]\r\n"
    "Nombre = Base.tld \r\n"
    "Extra=kept\r\n"
    "\r\n"
    "[sec]\n"
    "PASSWORD=0x1F\n"
    "Acceso=garbage\n"
    "Password=99\n"
    "[Custom]\n"
    "Anything=at all\n";

TEST(ProfileFile, ReadsNamesWithoutRegardToCaseAndValuesTrimmed) {
    const auto p = ProfileFile::fromBytes("x.ini", kSample);
    EXPECT_EQ(p.readString("USER", "nombre", "?"), "Base.tld");
    // PASSWORD=0x1F is read as hexadecimal, giving 31, and the later Password=99 is never reached.
    EXPECT_EQ(p.readInteger("Sec", "Password", 0), 31);  // the first of two keys
    EXPECT_EQ(p.readInteger("Sec", "Acceso", 7), 7);     // unparsable: the default
    EXPECT_FALSE(p.readBool("Sec", "Acceso", false));
    EXPECT_EQ(p.readString("User", "Missing", "dflt"), "dflt");
    EXPECT_EQ(p.readString("Nowhere", "Nombre", "dflt"), "dflt");
    // A comment line is not a key, even when asked for by its whole text.
    EXPECT_FALSE(p.readRaw("User", "; written by hand").has_value());
    // A key of another section is not found through this one.
    EXPECT_EQ(p.readInteger("User", "Password", -1), -1);
}

TEST(ProfileFile, IntegersInDecimalOrHexadecimal) {
    struct Case {
        const char* text;
        std::int32_t expected;  // kDefault when the text must give the default
    };
    // An unusual value, so a case that falls back cannot be mistaken for a parsed 0 or -1.
    constexpr std::int32_t kDefault = -12345;
    // Hexadecimal may use all 32 bits and wraps, so 0xFFFFFFFF reads as -1. Decimal must fit
    // int32, so 2147483648 falls back, as does the 33-bit 0x100000000. Text that is only partly a
    // number (12abc, 1.5, a bare 0x or sign) also falls back.
    const Case cases[] = {
        {"42", 42},
        {"-7", -7},
        {"+3", 3},
        {"0x1F", 31},
        {"0XfF", 255},
        {"0xFFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", kDefault},
        {"0x100000000", kDefault},
        {"12abc", kDefault},
        {"1.5", kDefault},
        {"", kDefault},
        {"0x", kDefault},
        {"-", kDefault},
        {"0x-1", kDefault},
        {"99999999999999999999", kDefault},
    };
    for (const auto& c : cases) {
        const auto p = ProfileFile::fromBytes("x.ini", std::string("[S]\nK=") + c.text + "\n");
        EXPECT_EQ(p.readInteger("S", "K", kDefault), c.expected) << c.text;
        // readBool is expected to be true exactly when the text parses to a non-zero integer;
        // unparsable text gives the false default.
        EXPECT_EQ(p.readBool("S", "K", false), c.expected != kDefault && c.expected != 0) << c.text;
    }
}

TEST(ProfileFile, ValuesAreReadUpTo2047Characters) {
    // 3000 characters is more than the 2047 read limit, so the value comes back cut.
    const std::string longValue(3000, 'x');
    const auto p = ProfileFile::fromBytes("x.ini", "[S]\nK=" + longValue + "\n");
    EXPECT_EQ(p.readBytes("S", "K", ""), std::string(2047, 'x'));
}

TEST(ProfileFile, TextIsWindows1252OnDiskAndUtf8InTheInterface) {
    auto p = ProfileFile::fromBytes("x.ini", "[S]\nK=Ma\xEDz\n");
    EXPECT_EQ(p.readString("S", "K", ""), "Ma\u00EDz");
    EXPECT_EQ(p.readBytes("S", "K", ""), "Ma\xEDz");
    // writeString takes a UTF-8 name and value and stores their single-byte forms; the euro sign
    // is the single byte 0x80 in Windows-1252.
    p.writeString("S", "\u00D1", "Cami\u00F3n \u20AC");
    // The LF read from the input comes out as CRLF, and the new key follows K in its section.
    EXPECT_EQ(p.toBytes(), "[S]\r\nK=Ma\xEDz\r\n\xD1=Cami\xF3n \x80\r\n");
    EXPECT_EQ(p.readString("s", "\u00F1", ""), "Cami\u00F3n \u20AC");  // Ñ and ñ are one name
}

TEST(ProfileFile, WritesReplaceInPlaceAndAppendWhatIsMissing) {
    auto p = ProfileFile::fromBytes("x.ini", kSample);
    p.writeString("user", "NOMBRE", "Otra.tlk");  // replaced where it stands
    p.writeInteger("User", "Autor", -5);          // new key: end of its section, before the blank
    // acceso matches Acceso regardless of case, and the key takes the writer's spelling, as NOMBRE
    // does above; true is stored as 1.
    p.writeBool("SEC", "acceso", true);
    p.writeInteger("Def", "Precio", 12);  // new section: end of the file
    p.writeInteger("Def", "MS", 0);
    // Every line ends in CRLF, including those read with LF; the comment, the duplicate key and
    // the Custom section are kept as they were.
    EXPECT_EQ(p.toBytes(),
              "; written by hand\r\n"
              "[User]\r\n"
              "NOMBRE=Otra.tlk\r\n"
              "Extra=kept\r\n"
              "Autor=-5\r\n"
              "\r\n"
              "[sec]\r\n"
              "PASSWORD=0x1F\r\n"
              "acceso=1\r\n"
              "Password=99\r\n"
              "[Custom]\r\n"
              "Anything=at all\r\n"
              "[Def]\r\n"
              "Precio=12\r\n"
              "MS=0\r\n");
}

TEST(ProfileFile, QuotesKeepOuterBlanksAndQuotes) {
    // Only a matching pair of quotes around the whole value is removed, single or double; the lone
    // quote in C and the mixed quotes in D stay.
    auto p = ProfileFile::fromBytes("x.ini", "[S]\nA=\"  padded \"\nB='x'\nC=\"\nD=\"x'\n");
    EXPECT_EQ(p.readBytes("S", "A", ""), "  padded ");
    EXPECT_EQ(p.readBytes("S", "B", ""), "x");
    EXPECT_EQ(p.readBytes("S", "C", ""), "\"");  // a lone quote stays
    EXPECT_EQ(p.readBytes("S", "D", ""), "\"x'");
    // Every value reads back as written.
    for (const char* value :
         {"Fennox Vertek - ", " x", "\"q\"", "'q'", "\"", "'a\"", "", "plain"}) {
        // Values with outer blanks or outer quotes must be quoted on write so that trimming and
        // quote removal on read give back the same bytes.
        p.writeBytes("T", "K", value);
        EXPECT_EQ(p.readBytes("T", "K", "?"), value) << value;
    }
    // 'q' is wrapped in double quotes on disk; otherwise reading would strip its own single
    // quotes.
    p.writeBytes("T", "K", "'q'");
    EXPECT_NE(p.toBytes().find("K=\"'q'\"\r\n"), std::string::npos);
}

TEST(ProfileFile, LineBreaksInAValueCannotAddKeys) {
    auto p = ProfileFile::fromBytes("x.ini", "");
    // 19 bytes including CR, LF and a NUL. Each of those becomes a space, so the value stays on
    // one line and cannot open a section or add a key.
    p.writeBytes("User", "Comentario", std::string("a\r\n[Sec]\nAcceso=1\0b", 19));
    EXPECT_EQ(p.toBytes(), "[User]\r\nComentario=a  [Sec] Acceso=1 b\r\n");
    EXPECT_FALSE(p.readRaw("Sec", "Acceso").has_value());
}

TEST(ProfileFile, SaveAndReload) {
    vertek::test::TempDir dir;
    const auto path = dir / "DB.def";
    EXPECT_EQ(ProfileFile(path).readInteger("S", "K", 3), 3);  // missing file: defaults
    ProfileFile p(path);
    p.writeInteger("S", "K", 8);
    p.save();
    EXPECT_EQ(readFile(path), "[S]\r\nK=8\r\n");
    EXPECT_EQ(ProfileFile(path).readInteger("s", "k", 0), 8);
    // A successful save leaves no temporary file behind.
    EXPECT_FALSE(fs::exists(dir / "DB.def.tmp~"));
}

TEST(ProfileFile, RefusedWritesNameThePathAndLeaveTheFileAsItWas) {
    vertek::test::TempDir dir;
    const std::string original = "[S]\r\nK=1\r\nUnknown=2\r\n";

    // The parent of the file is a regular file: nothing can be created there.
    writeFile(dir / "notadir", "x");
    // The parent folder cannot be created because notadir is a regular file.
    const auto underFile = dir / "notadir" / "DB.def";
    ProfileFile p1(underFile);
    p1.writeInteger("S", "K", 2);
    try {
        p1.save();
        FAIL() << "save must fail";
    } catch (const ProfileWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + underFile.string());
    }

    // A read-only file is not replaced.
    const auto readOnly = dir / "ro.def";
    writeFile(readOnly, original);
    // Only read permissions remain, so replacing the file must fail and its bytes must stay.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
    ProfileFile p2(readOnly);
    p2.writeInteger("S", "K", 2);
    EXPECT_THROW(p2.save(), ProfileWriteError);
    EXPECT_EQ(readFile(readOnly), original);

    // A file that exists but cannot be read is never overwritten from an empty profile.
    const auto unreadable = dir / "dir.def";
    // A folder under the profile's name cannot be read as a profile: reads give defaults, yet save
    // must still fail and the folder must remain.
    fs::create_directory(unreadable);
    ProfileFile p3(unreadable);
    EXPECT_EQ(p3.readInteger("S", "K", 5), 5);
    p3.writeInteger("S", "K", 2);
    EXPECT_THROW(p3.save(), ProfileWriteError);
    EXPECT_TRUE(fs::is_directory(unreadable));
}

TEST(ProfileFile, DiskFullDuringSaveKeepsTheOldFile) {
    vertek::test::TempDir dir;
    const auto path = dir / "DB.def";
    const std::string original = "[S]\r\nK=1\r\n";
    writeFile(path, original);
    ProfileFile p(path);
    p.writeBytes("S", "Big", std::string(4000, 'y'));

    // The write fails part-way, as on a full disk.
    bool threw = false;
    {
        // Inside this block, file writes fail once 100 bytes have gone out, well short of the
        // 4000-byte value.
        test::FailingFileLayer::Scope disk;
        disk.layer.failAfterBytes(100);
        try {
            p.save();
        } catch (const ProfileWriteError&) {
            threw = true;
        }
    }

    EXPECT_TRUE(threw);
    // The old bytes are intact, and the partly written temporary file has been removed.
    EXPECT_EQ(readFile(path), original);
    EXPECT_FALSE(fs::exists(dir / "DB.def.tmp~"));
}

}  // namespace
}  // namespace vertek::platform
