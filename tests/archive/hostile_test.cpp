// Hostile and damaged archives: names that would leave the target, lengths and offsets that
// lie, truncation anywhere. Each fails cleanly and nothing is written outside the target.

#include <gtest/gtest.h>

#include "archive/ArchiveTestUtil.h"
#include "archive/Archiver.h"
#include "support/TempDir.h"

using namespace vertek::archive;
using namespace vertek::test;
namespace fs = std::filesystem;

namespace {

// Every file below root, relative, except those below `allowed`.
std::vector<std::string> filesOutside(const fs::path& root, const fs::path& allowed) {
    // Walks every entry below root and keeps those that are neither inside `allowed` nor a folder
    // on the way to it. An entry whose path relative to `allowed` comes out empty is counted as
    // outside.
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const auto rel = fs::relative(e.path(), allowed);
        if (!rel.empty() && rel.generic_string().rfind("..", 0) != 0) continue;  // inside `allowed`
        // A folder that contains `allowed` gives a relative path without a leading ".." (for
        // "target", it is "out"), so the folders leading down to the target are not reported.
        if (e.is_directory() &&
            fs::relative(allowed, e.path()).generic_string().rfind("..", 0) != 0)
            continue;
        // Results are relative to root in native form, which is why the test can erase plain names
        // such as "h.arc".
        out.push_back(fs::relative(e.path(), root).string());
    }
    return out;
}

// What one extraction run produced: a whole-run error and the entries refused one by one, kept
// apart so a test can tell which path a piece of damage took.
struct Outcome {
    std::string error;                 // empty: ExtractAll ended normally
    std::vector<std::string> refused;  // entries that went through the error policy
};

// Runs ExtractAll with raOverwrite and eaContinue. Each failing entry goes to OnError and the run
// goes on. Only a vertek::Error escaping ExtractAll or Close fills `error`, and then Close is not
// reached.
Outcome extract(const fs::path& archive, const fs::path& out, bool container = false) {
    TArchiver a;
    // The container settings are applied before the actions below, so they cannot override
    // overwrite and continue.
    if (container) setContainerSettings(a);
    a.RestoreAction = TRestoreAction::raOverwrite;
    a.ErrorAction = TErrorAction::eaContinue;
    Outcome o;
    // The TErrorAction argument is left as it is, so the eaContinue set above decides what follows
    // each refused entry.
    a.OnError = [&](TArchiverRoot&, const std::exception& e, const TFileEntry& entry,
                    TErrorAction&) { o.refused.push_back(entry.Name + ": " + e.what()); };
    a.SetFileName(archive.string());
    a.ExtractPath = out.string();
    try {
        a.ExtractAll();
        a.Close();
    } catch (const vertek::Error& e) {
        o.error = e.what();
    }
    return o;
}

// Overwrites the four bytes at pos with the encoding coding::putI32 gives v. The string keeps its
// length when that encoding is four bytes, and pos past the end makes replace throw.
void putI32At(std::string& s, std::size_t pos, std::int32_t v) {
    std::string b;
    coding::putI32(b, v);
    s.replace(pos, 4, b);
}

}  // namespace

// Each name in `names` must be refused with the "would leave the extraction folder" message, while
// the good entry and the near misses are written. A single run covers them all because extract
// continues after each refusal.
TEST(Hostile, NamesThatWouldLeaveTheTargetAreRefused) {
    TempDir tmp;
    const char* names[] = {"..\\evil", "a\\..\\..\\evil", "\\abs", "/abs", "C:\\evil", "C:evil",
                           "\\\\srv\\share\\evil", "dir\\", "", "ok\\..", "..", "../evil2",
                           "sub/../../evil3",
                           // Names Windows cannot hold: devices, refused characters, a
                           // trailing dot or blank.
                           "CON", "aux.db", "sub\\nul.txt", "Com1.DB", "lpt9", "con\\x", "trail.",
                           "trail ", "a*b", "q?", "lt<", "gt>", "pi|pe", "quo\"te", "tab\there"};
    std::vector<RawEntry> entries;
    // Every hostile name gets the same payload, so a wrongly written one could only be found by
    // its place on disk, which the check at the end of the test covers.
    for (const char* n : names) entries.push_back({n, "payload"});
    entries.push_back({"sub\\good", "fine"});
    // Near misses that are ordinary names.
    for (const char* ok : {"CONTROL.DB", "COM10", "console", "LPT0.db", "nul_x"})
        entries.push_back({ok, ok});
    writeFile(tmp / "h.arc", rawArchive(entries));
    const fs::path out = tmp / "target" / "out";
    const Outcome o = extract(tmp / "h.arc", out);
    EXPECT_EQ(o.error, "");
    // Equal counts mean each hostile name is refused and none of the near misses is, given that
    // every refusal also carries the message checked next.
    EXPECT_EQ(o.refused.size(), std::size(names));
    for (const auto& r : o.refused)
        EXPECT_NE(r.find("saldria del directorio de extracción"), std::string::npos) << r;
    // A backslash in an entry name becomes a real subfolder under the target.
    EXPECT_EQ(readFile(out / "sub" / "good"), "fine");
    // Names that only start like a device name (CONTROL.DB, COM10, LPT0.db, nul_x) must come out
    // as ordinary files.
    for (const char* ok : {"CONTROL.DB", "COM10", "console", "LPT0.db", "nul_x"})
        EXPECT_EQ(readFile(out / ok), ok);
    // Anything beside the archive and the target folder would be a file that escaped the target.
    std::vector<std::string> outside = filesOutside(tmp.path(), out);
    std::erase(outside, "h.arc");
    std::erase(outside, "target");
    // gtest evaluates the streamed message only when the check fails, and then `outside` has at
    // least one element, so `outside[0]` is in range.
    EXPECT_TRUE(outside.empty()) << outside[0];
}

TEST(Hostile, LyingLengthsAndOffsetsAreReportedAsDamage) {
    TempDir tmp;
    // Entry "a" is long enough to have a first block worth damaging, and "b" follows it so each
    // entry-level case can show that the next entry still extracts.
    const std::string base = rawArchive({{"a", std::string(3000, 'x')}, {"b", "second"}});
    const auto p = parseArchive(base);
    // e0 is where entry "a"'s header starts; block0 is just past that header, where the first
    // block's length word sits.
    const std::size_t e0 = static_cast<std::size_t>(p.entries[0].entry.Offset);
    const std::size_t block0 = e0 + p.entries[0].entry.diskSize();
    // These positions are counted from the entry's start past its one-letter name, so they hold
    // only while the first entry is named "a".
    const std::size_t sizeField = e0 + 1 + 29;  // name length 1
    const std::size_t partSizeField = e0 + 1 + 37;
    const std::size_t pcsField = e0 + 1 + 41;
    const std::string crc = "CRC incorrecto: los datos dentro del archivo estan corrompidos";
    const std::string damaged = "dañado";

    // An entry whose one compressed block inflates beyond BlockSize.
    RawEntry bomb{"bomb", std::string(50000, 'a'), ffFile | ffLastPart, true};
    // With 60000-byte blocks the 50000 bytes fit in one compressed block. The header is then
    // lowered to 1024, so that block inflates far beyond what the header allows.
    std::string bombArchive = rawArchive({bomb}, 60000);
    putI32At(bombArchive, 12, 1024);  // the header now claims 1024-byte blocks
    const auto bp = parseArchive(bombArchive);
    // Exactly one block, so the bomb case tests a single over-long inflation and not a run of
    // ordinary blocks.
    ASSERT_EQ(bp.entries[0].blocks.size(), 1u);

    // When openError is empty, ExtractAll must end normally with one refused entry whose text
    // contains entryError. Otherwise ExtractAll's own error must contain openError.
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        std::string openError;   // expected in the error of ExtractAll (substring)
        std::string entryError;  // expected in the refused entry (substring)
    } cases[] = {
        {"huge stored length", [&](std::string& s) { putI32At(s, block0, 0x7FFFFFFF); }, "", crc},
        {"huge raw length", [&](std::string& s) { putI32At(s, block0, -0x7FFFFFFF); }, "", crc},
        {"most negative", [&](std::string& s) { putI32At(s, block0, INT32_MIN); }, "", crc},
        {"zero length", [&](std::string& s) { putI32At(s, block0, 0); }, "", crc},
        {"block past entry", [&](std::string& s) { putI32At(s, block0, -1030); }, "", crc},
        {"size too big", [&](std::string& s) { putI32At(s, sizeField, 5000); }, "", crc},
        {"size too small", [&](std::string& s) { putI32At(s, sizeField, 10); }, "", crc},
        {"negative size", [&](std::string& s) { putI32At(s, sizeField, -5); }, "", crc},
        {"part size differs", [&](std::string& s) { putI32At(s, partSizeField, 2999); }, "", crc},
        {"data past end", [&](std::string& s) { putI32At(s, pcsField, 0x7FFFFFF0); }, damaged, ""},
        {"negative data", [&](std::string& s) { putI32At(s, pcsField, -8); }, damaged, ""},
        {"huge name", [&](std::string& s) { putI32At(s, e0, 0x7FFFFFFF); }, damaged, ""},
        {"negative name", [&](std::string& s) { putI32At(s, e0, -1); }, damaged, ""},
        {"end past file", [&](std::string& s) { putI32At(s, 16, 0x7FFFFFFF); }, damaged, ""},
        {"end inside header", [&](std::string& s) { putI32At(s, 16, 100); }, damaged, ""},
        {"huge block size", [&](std::string& s) { putI32At(s, 12, 0x7FFFFFFF); }, damaged, ""},
        {"tiny block size", [&](std::string& s) { putI32At(s, 12, 10); }, damaged, ""},
        {"huge comment", [&](std::string& s) { putI32At(s, 269, 0x7FFFFFFF); }, damaged, ""},
        {"bomb", [&](std::string& s) { s = bombArchive; }, "", "No es posible descomprimir"},
    };
    // The first group of cases damages entry "a"'s block length or size fields and must be refused
    // as that entry's CRC failure. The second group damages the name length or archive header
    // fields and must fail the whole run as damaged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an undamaged copy, so no damage carries over to the next case.
        std::string bytes = base;
        c.damage(bytes);
        writeFile(tmp / "l.arc", bytes);
        // The output folder is emptied so that a "b" left by an earlier case cannot satisfy this
        // case's check.
        fs::remove_all(tmp / "out");
        const Outcome o = extract(tmp / "l.arc", tmp / "out", true);
        if (c.openError.empty()) {
            EXPECT_EQ(o.error, "");
            ASSERT_EQ(o.refused.size(), 1u);
            EXPECT_NE(o.refused[0].find(c.entryError), std::string::npos) << o.refused[0];
            // The bomb archive holds only its one entry and has no "b" to find.
            if (std::string(c.name) != "bomb") {
                EXPECT_EQ(readFile(tmp / "out" / "b"), "second");
            }
        } else {
            EXPECT_NE(o.error.find(c.openError), std::string::npos) << o.error;
        }
    }
}

TEST(Hostile, TruncationAnywhereFailsCleanly) {
    TempDir tmp;
    // A two-file tree, one of them nested and 3003 bytes long, so the solid file has a subfolder
    // and block data as well as headers.
    writeFile(tmp / "db" / "DB.def", "[General]\nNombre=prueba\n");
    writeFile(tmp / "db" / "sub" / "T.db", std::string(3000, 'q') + "fin");
    {
        TArchiver a;
        setContainerSettings(a);
        a.SetFileName((tmp / "full.tld").string());
        a.Open();
        ASSERT_TRUE(a.AddDirectory((tmp / "db").string()));
        a.Close();
    }
    const std::string full = readFile(tmp / "full.tld");
    const auto outer = parseArchive(full);
    // The inner archive is read back out of the outer file's only entry, so its cuts can be
    // wrapped in outer files that are themselves intact.
    const std::string inner = entryContent(outer.entries[0], 1000000);

    // Cut the outer file anywhere, and (inside a well-formed outer file) the inner archive.
    std::vector<std::string> variants;
    // Every byte through the headers; then a sample of the block data, which fails the same way.
    for (std::size_t n = 0; n < full.size(); n += n < 340 ? 1 : 9)
        variants.push_back(full.substr(0, n));
    // Cuts of the inner archive every 13 bytes, starting at 0 bytes.
    for (std::size_t n = 0; n < inner.size(); n += 13) {
        RawEntry e{"~Archiv-1.tmp", inner.substr(0, n), ffFile | ffLastPart, true};
        // The archive flags make each wrapper pass as a complete solid file, so the damage is met
        // only when the inner archive is read.
        variants.push_back(rawArchive({e}, 1000000, afLastSegment | afSolid | afCompressed));
    }
    std::size_t count = 0;
    for (const auto& v : variants) {
        writeFile(tmp / "cut" / "c.tld", v);
        const fs::path out = tmp / "cut" / "out";
        // Clearing the output folder keeps each variant's run independent of what the previous one
        // wrote.
        fs::remove_all(out);
        const Outcome o = extract(tmp / "cut" / "c.tld", out, true);
        // A cut inner archive of 0 bytes is a header-less entry: a bad signature. Every cut
        // ends with an error; none is a crash.
        EXPECT_FALSE(o.error.empty() && o.refused.empty()) << "variant " << count;
        ++count;
    }
    // After all runs, only the cut file may remain beside the output folder: no leftover inner
    // archive and no file written outside the target.
    std::vector<std::string> outside = filesOutside(tmp / "cut", tmp / "cut" / "out");
    EXPECT_EQ(outside, std::vector<std::string>{"c.tld"});
}

TEST(Hostile, DamageInsideAWellFormedSolidFileIsFound) {
    TempDir tmp;
    // The inner archive carries a wrong checksum while the outer blocks are consistent.
    std::string inner = rawArchive({{"a.db", std::string(5000, 'a')}, {"b.db", "bien"}}, 1000000);
    const auto p = parseArchive(inner);
    // Past the first entry's header, the first block's length word takes 4 bytes, so checkPos is
    // the first byte of that block's checksum.
    const std::size_t checkPos =
        static_cast<std::size_t>(p.entries[0].entry.Offset) + p.entries[0].entry.diskSize() + 4;
    inner[checkPos] ^= 0x01;
    // The damaged inner archive is wrapped whole, so the outer blocks' checksums are computed over
    // the damaged bytes and the outer layer reads back without error.
    RawEntry outerEntry{"~Archiv-2A.tmp", inner, ffFile | ffLastPart, true};
    writeFile(tmp / "s.tld",
              rawArchive({outerEntry}, 1000000, afLastSegment | afSolid | afCompressed));
    const Outcome o = extract(tmp / "s.tld", tmp / "out", true);
    EXPECT_EQ(o.error, "");
    ASSERT_EQ(o.refused.size(), 1u);
    // The whole text is compared, so the entry name must be "a.db" and the message must be the CRC
    // one.
    EXPECT_EQ(o.refused[0], "a.db: CRC incorrecto: los datos dentro del archivo estan corrompidos");
    // The damage in "a.db" does not stop the next entry of the same inner archive.
    EXPECT_EQ(readFile(tmp / "out" / "b.db"), "bien");
}
