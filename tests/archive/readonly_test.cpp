// Reading without writing: an archive that is only read stays byte-identical, OpenReadOnly
// never opens the file for writing, and ExtractReadOnly writes the chosen entries only,
// streaming a solid archive's inner archive instead of unpacking it.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "archive/ArchiveTestUtil.h"
#include "archive/Archiver.h"
#include "support/FailingFileLayer.h"
#include "support/TempDir.h"

using namespace vertek::archive;
using namespace vertek::test;
namespace fs = std::filesystem;

namespace {

// The files of the fixture database, by their names below the packed folder.
const std::map<std::string, std::string>& fixtureFiles() {
    static const std::map<std::string, std::string> files = {
        {"DB.def", "[General]\nNombre=prueba\n"},
        {"NUT.db", pattern(5000, 3)},
        {"empty.db", ""},
        {"sub/INS.db", std::string(3000, 'i') + pattern(2500, 4)},
    };
    return files;
}

void plainSettings(TArchiver& a) {
    a.SetBlockSize(1024);
    a.Options = TOptions{TOption::oCompress, TOption::oRecurseFolders, TOption::oRestorePath,
                         TOption::oNoSpanning};
    a.RestoreAction = TRestoreAction::raOverwrite;
    a.ErrorAction = TErrorAction::eaAbort;
}

enum class Kind { EmptySolid, Solid, Plain };

// Writes an archive of the given kind at `file`. The empty solid archive is the bare 273-byte
// header that a solid archive's file holds before anything is stored in it.
void makeArchive(Kind kind, const fs::path& file, const fs::path& scratch) {
    if (kind == Kind::EmptySolid) {
        writeFile(file, rawArchive({}, 1000000, afLastSegment | afSolid | afCompressed));
        return;
    }
    for (const auto& [name, content] : fixtureFiles()) writeFile(scratch / "db" / name, content);
    TArchiver a;
    if (kind == Kind::Solid)
        setContainerSettings(a);
    else
        plainSettings(a);
    a.SetFileName(file.string());
    a.Open();
    ASSERT_TRUE(a.AddDirectory((scratch / "db").string()));
    a.Close();
}

const char* kindName(Kind k) {
    return k == Kind::EmptySolid ? "empty solid" : k == Kind::Solid ? "solid" : "plain";
}

void setup(TArchiver& a, Kind kind) {
    if (kind == Kind::Plain)
        plainSettings(a);
    else
        setContainerSettings(a);
}

// Every regular file below dir, relative with '/', and its content.
std::map<std::string, std::string> filesBelow(const fs::path& dir) {
    std::map<std::string, std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[genericUtf8(fs::relative(e.path(), dir))] = readFile(e.path());
    return out;
}

std::map<std::string, std::string> fixtureSubset(const std::set<std::string>& names) {
    std::map<std::string, std::string> out;
    for (const auto& [name, content] : fixtureFiles())
        if (names.count(name)) out[name] = content;
    return out;
}

bool isBelow(const fs::path& p, const fs::path& dir) {
    const auto rel = p.lexically_relative(dir);
    return !rel.empty() && rel.generic_string().rfind("..", 0) != 0;
}

}  // namespace

// Listing, enumerating and extracting, with and without the read-only ways, never write the
// archive: its bytes and its date stay, and no temporary inner archive is left behind. An
// existing solid archive without entries used to be rewritten with a fresh inner archive.
TEST(ReadOnly, ReadingLeavesTheArchiveByteIdentical) {
    struct Operation {
        const char* name;
        std::function<void(TArchiver&)> run;
    };
    const Operation operations[] = {
        {"open and close",
         [](TArchiver& a) {
             a.Open();
             a.Close();
         }},
        {"enumerate",
         [](TArchiver& a) {
             a.Enumerate();
             a.Close();
         }},
        {"extract all",
         [](TArchiver& a) {
             a.ExtractAll();
             a.Close();
         }},
        {"open read-only and extract all",
         [](TArchiver& a) {
             a.OpenReadOnly = true;
             a.Open();
             a.ExtractAll();
             a.Close();
         }},
        {"extract read-only", [](TArchiver& a) { a.ExtractReadOnly(); }},
        {"extract read-only, one entry",
         [](TArchiver& a) {
             a.ExtractReadOnly([](const TFileEntry& e) { return e.Name == "DB.def"; });
         }},
    };
    TempDir tmp;
    PrivateTempFolder privateTemp(tmp / "temp");
    const std::time_t old = 1434000000;  // 2015
    for (Kind kind : {Kind::EmptySolid, Kind::Solid, Kind::Plain}) {
        const fs::path original = tmp / (std::string(kindName(kind)) + ".arc");
        makeArchive(kind, original, tmp / kindName(kind));
        const std::string bytes = readFile(original);
        int n = 0;
        for (const auto& op : operations) {
            SCOPED_TRACE(std::string(kindName(kind)) + ": " + op.name);
            const fs::path file = tmp / ("copy" + std::to_string(n) + ".arc");
            const fs::path out = tmp / ("out" + std::to_string(n++));
            writeFile(file, bytes);
            setMtime(file, old);
            {
                TArchiver a;
                setup(a, kind);
                a.SetFileName(file.string());
                a.ExtractPath = out.string();
                op.run(a);
                EXPECT_FALSE(a.IsOpen());
            }
            EXPECT_EQ(readFile(file), bytes);
            EXPECT_EQ(mtimeOf(file), old);
            EXPECT_TRUE(tempArchives().empty());
        }
    }
    // Adding to the empty solid archive still stores the addition.
    const fs::path file = tmp / "grows.arc";
    makeArchive(Kind::EmptySolid, file, tmp.path());
    writeFile(tmp / "more" / "NUT.db", "nut");
    {
        TArchiver a;
        setContainerSettings(a);
        a.SetFileName(file.string());
        a.Open();
        ASSERT_TRUE(a.AddDirectory((tmp / "more").string()));
        a.Close();
    }
    TArchiver b;
    setContainerSettings(b);
    b.SetFileName(file.string());
    b.ExtractPath = (tmp / "grown").string();
    b.ExtractReadOnly();
    EXPECT_EQ(filesBelow(tmp / "grown"), (std::map<std::string, std::string>{{"NUT.db", "nut"}}));
}

// With OpenReadOnly the file is never opened for writing (no creating or writing open goes
// through the file layer for it), changes are refused with the read-only message, and a
// missing file is not created.
TEST(ReadOnly, OpenReadOnlyNeverOpensTheFileForWriting) {
    TempDir tmp;
    PrivateTempFolder privateTemp(tmp / "temp");
    writeFile(tmp / "new.db", "new");
    for (Kind kind : {Kind::EmptySolid, Kind::Solid, Kind::Plain}) {
        SCOPED_TRACE(kindName(kind));
        const fs::path file = tmp / (std::string(kindName(kind)) + ".arc");
        makeArchive(kind, file, tmp / kindName(kind));
        const std::string bytes = readFile(file);
        FailingFileLayer::Scope recording;
        {
            TArchiver a;
            setup(a, kind);
            a.OpenReadOnly = true;
            a.SetFileName(file.string());
            a.ExtractPath = (tmp / "out").string();
            a.Open();
            EXPECT_TRUE(a.IsOpenReadOnly());
            // A solid archive's inner archive, once unpacked, has no name left to outlive us.
            if (InnerArchiveUnnamedWhileOpen()) {
                EXPECT_TRUE(tempArchives().empty());
            }
            const std::string refused = a.Messages().ArchiveIsReadOnly;
            EXPECT_EQ(errorText([&] { a.AddFile((tmp / "new.db").string()); }), refused);
            if (kind == Kind::EmptySolid) {
                EXPECT_EQ(errorText([&] { a.SetArchiveComment("nota"); }), refused);
            }
            EXPECT_EQ(errorText([&] { a.DeleteArchive(); }), refused);
            a.ExtractAll();
            a.Close();
            a.Open();  // the property holds for the next opening as well
            EXPECT_EQ(errorText([&] { a.AddFile((tmp / "new.db").string()); }), refused);
            a.Close();
        }
        for (const auto& call : recording.layer.calls()) {
            if (call.call != FileCall::Close) {
                EXPECT_NE(call.path, file);
            }
        }
        EXPECT_EQ(readFile(file), bytes);
    }
    TArchiver a;
    setContainerSettings(a);
    a.OpenReadOnly = true;
    a.SetFileName((tmp / "missing.tld").string());
    EXPECT_EQ(errorText([&] { a.Open(); }),
              formatMessage(a.Messages().CannotOpenFile, {(tmp / "missing.tld").string()}));
    EXPECT_FALSE(a.IsOpen());
    EXPECT_FALSE(fs::exists(tmp / "missing.tld"));
}

// ExtractReadOnly writes the entries the filter chooses, and nothing else, from plain and
// solid archives; the space check hears the declared sizes before anything is written.
TEST(ReadOnlyExtract, WritesTheChosenEntriesAndAsksForTheirSpace) {
    struct Case {
        const char* name;
        std::function<bool(const TFileEntry&)> want;
        std::set<std::string> files;
        // The sizes OnCheckSpace hears; -1 stands for the solid archive's inner archive.
        std::vector<std::int64_t> plainSpace, solidSpace;
    };
    const auto& f = fixtureFiles();
    const std::int64_t defSize = static_cast<std::int64_t>(f.at("DB.def").size());
    const std::int64_t insSize = static_cast<std::int64_t>(f.at("sub/INS.db").size());
    std::int64_t all = 0;
    for (const auto& [name, content] : f) all += static_cast<std::int64_t>(content.size());
    const Case cases[] = {
        {"everything", {}, {"DB.def", "NUT.db", "empty.db", "sub/INS.db"}, {all}, {-1}},
        {"two entries",
         [](const TFileEntry& e) { return e.Name == "DB.def" || e.Name == "sub\\INS.db"; },
         {"DB.def", "sub/INS.db"},
         {defSize + insSize},
         {defSize, insSize}},
        {"nothing", [](const TFileEntry&) { return false; }, {}, {0}, {}},
    };
    TempDir tmp;
    PrivateTempFolder privateTemp(tmp / "temp");
    for (Kind kind : {Kind::Solid, Kind::Plain}) {
        const fs::path file = tmp / (std::string(kindName(kind)) + ".arc");
        makeArchive(kind, file, tmp / kindName(kind));
        const std::int64_t innerSize = parseArchive(readFile(file)).entries[0].entry.Size;
        int n = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kindName(kind)) + ": " + c.name);
            const fs::path out = tmp / ("out-" + std::string(kindName(kind)) + std::to_string(n++));
            TArchiver a;
            setup(a, kind);
            a.SetFileName(file.string());
            a.ExtractPath = out.string();
            std::vector<std::int64_t> space;
            a.OnCheckSpace = [&](TArchiverRoot&, std::int64_t bytes) {
                // Asked before the entries it is about are written.
                EXPECT_EQ(filesBelow(out).size(), space.size());
                space.push_back(bytes);
            };
            std::vector<int> progress;
            a.OnFileProgress = [&](TArchiverRoot&, int pct) { progress.push_back(pct); };
            a.ExtractReadOnly(c.want);
            EXPECT_FALSE(a.IsOpen());
            EXPECT_EQ(filesBelow(out), fixtureSubset(c.files));
            std::vector<std::int64_t> expected = kind == Kind::Solid ? c.solidSpace : c.plainSpace;
            for (auto& e : expected)
                if (e == -1) e = innerSize;
            EXPECT_EQ(space, expected);
            ASSERT_FALSE(progress.empty());
            EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
            EXPECT_EQ(progress.back(), 100);
            EXPECT_TRUE(tempArchives().empty());
        }
    }
}

namespace {}  // namespace

// A small solid file whose inner archive holds a huge entry of zeros: extracting DB.def alone
// writes DB.def alone (the writes are counted and capped by the file layer), nothing goes to
// the temporary folder, and the space check can refuse the whole extraction up front.
TEST(ReadOnlyExtract, SolidStreamWritesOnlyTheWantedEntry) {
    constexpr std::int64_t kZeros = 256LL * 1000 * 1000;
    constexpr std::uint64_t kWriteCap = 64ULL * 1024 * 1024;
    const std::string def = "[General]\nNombre=grande\n";
    TempDir tmp;
    PrivateTempFolder privateTemp(tmp / "temp");
    const fs::path file = tmp / "big.tld";
    writeZerosContainer(file, kZeros, def);
    ASSERT_LT(fs::file_size(file), 2u * 1024 * 1024);
    const std::string bytes = readFile(file);

    FailingFileLayer::Scope counting;
    counting.layer.failAfterBytes(kWriteCap);
    TArchiver a;
    setContainerSettings(a);
    a.SetFileName(file.string());
    a.ExtractPath = (tmp / "out").string();
    std::vector<std::int64_t> space;
    a.OnCheckSpace = [&](TArchiverRoot&, std::int64_t bytes) { space.push_back(bytes); };
    std::vector<std::string> seen;
    a.ExtractReadOnly([&](const TFileEntry& e) {
        seen.push_back(e.Name);
        return e.Name == "DB.def";
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"CEROS.db", "DB.def"}));
    EXPECT_EQ(filesBelow(tmp / "out"), (std::map<std::string, std::string>{{"DB.def", def}}));
    EXPECT_EQ(counting.layer.bytesWritten(), def.size());
    EXPECT_EQ(space, (std::vector<std::int64_t>{static_cast<std::int64_t>(def.size())}));
    EXPECT_TRUE(fs::is_empty(tmp / "temp"));

    // Everything wanted: the check hears the inner archive's size and may refuse; the refusal
    // leaves ExtractReadOnly as it was thrown, with nothing written.
    struct NoRoom : std::runtime_error {
        NoRoom() : std::runtime_error("sin espacio") {}
    };
    counting.layer.reset();
    a.ExtractPath = (tmp / "out2").string();
    space.clear();
    a.OnCheckSpace = [&](TArchiverRoot&, std::int64_t bytes) {
        space.push_back(bytes);
        if (bytes > static_cast<std::int64_t>(kWriteCap)) throw NoRoom();
    };
    EXPECT_THROW(a.ExtractReadOnly(), NoRoom);
    ASSERT_EQ(space.size(), 1u);
    EXPECT_GT(space[0], kZeros);
    EXPECT_EQ(counting.layer.bytesWritten(), 0u);
    EXPECT_TRUE(filesBelow(tmp / "out2").empty());
    EXPECT_FALSE(a.IsOpen());
    EXPECT_TRUE(fs::is_empty(tmp / "temp"));
    EXPECT_EQ(readFile(file), bytes);
}

namespace {

struct Outcome {
    bool failed = false;               // the call ended with an error
    std::vector<std::string> refused;  // entries that went through the error policy
    std::map<std::string, std::string> files;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    os << (o.failed ? "failed" : "ended") << ", refused:";
    for (const auto& r : o.refused) os << ' ' << r;
    os << ", files:";
    for (const auto& [name, content] : o.files) os << ' ' << name;
    return os;
}

Outcome extractWith(const fs::path& archive, const fs::path& out, bool readOnly) {
    TArchiver a;
    setContainerSettings(a);
    a.ErrorAction = TErrorAction::eaContinue;
    Outcome o;
    a.OnError = [&](TArchiverRoot&, const std::exception&, const TFileEntry& entry, TErrorAction&) {
        o.refused.push_back(entry.Name);
    };
    a.SetFileName(archive.string());
    a.ExtractPath = out.string();
    try {
        if (readOnly) {
            a.ExtractReadOnly();
        } else {
            a.ExtractAll();
            a.Close();
        }
    } catch (const vertek::Error&) {
        o.failed = true;
    }
    o.files = filesBelow(out);
    return o;
}

// A solid file around the inner archive, built byte by byte.
std::string solidAround(const std::string& inner) {
    return rawArchive({{"~Archiv-2A.tmp", inner, ffFile | ffLastPart, true}}, 1000000,
                      afLastSegment | afSolid | afCompressed);
}

void putI32At(std::string& s, std::size_t pos, std::int32_t v) {
    std::string b;
    coding::putI32(b, v);
    s.replace(pos, 4, b);
}

}  // namespace

// Damage found in the stream is answered as ExtractAll answers it after unpacking: a damaged
// inner entry is refused and the others are extracted; damage to the outer entry or the inner
// archive's structure ends the extraction.
TEST(ReadOnlyExtract, DamageIsAnsweredAsExtractAllAnswersIt) {
    const std::string good =
        rawArchive({{"a.db", std::string(5000, 'a')}, {"b.db", "bien"}}, 1000000);
    const auto parsed = parseArchive(good);
    const std::size_t aData = static_cast<std::size_t>(parsed.entries[0].entry.Offset) +
                              parsed.entries[0].entry.diskSize();
    struct Case {
        const char* name;
        std::function<std::string()> make;
        // Damage found only after the inner archive's end: the stream has written its files
        // by then, where unpacking failed before writing any.
        bool sameFiles = true;
    };
    const Case cases[] = {
        {"intact", [&] { return solidAround(good); }},
        {"inner block checksum",
         [&] {
             std::string inner = good;
             inner[aData + 4] ^= 0x01;
             return solidAround(inner);
         }},
        {"inner block length",
         [&] {
             std::string inner = good;
             putI32At(inner, aData, -6000);
             return solidAround(inner);
         }},
        {"unsafe inner name",
         [&] {
             return solidAround(rawArchive({{"..\\fuera.db", "x"}, {"b.db", "bien"}}, 1000000));
         }},
        {"inner signature",
         [&] {
             std::string inner = good;
             inner[0] ^= 0x01;
             return solidAround(inner);
         }},
        {"inner end of data past its size",
         [&] {
             std::string inner = good;
             putI32At(inner, kOffEndOfData, static_cast<std::int32_t>(good.size() + 1));
             return solidAround(inner);
         }},
        {"inner entry longer than the archive",
         [&] {
             std::string inner = good;
             putI32At(inner, kHeaderSize + 4 + 4 + kTailPartCompressedSize, 1 << 30);
             return solidAround(inner);
         }},
        {"outer block checksum",
         [&] {
             std::string s = solidAround(good);
             s[kHeaderSize + kEntryHeaderSize + 14 + 4] ^= 0x01;
             return s;
         }},
        {"outer size larger than its blocks",
         [&] {
             std::string s = solidAround(good);
             for (std::size_t at : {kTailSize, kTailPartSize})
                 putI32At(s, kHeaderSize + 4 + 14 + at, static_cast<std::int32_t>(good.size() + 9));
             return s;
         },
         false},
    };
    TempDir tmp;
    PrivateTempFolder privateTemp(tmp / "temp");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = tmp / ("c" + std::to_string(n++) + ".tld");
        writeFile(file, c.make());
        const Outcome unpacked = extractWith(file, tmp / (file.stem().string() + "-all"), false);
        Outcome streamed = extractWith(file, tmp / (file.stem().string() + "-ro"), true);
        if (!c.sameFiles) {
            EXPECT_EQ(streamed.files.size(), 2u);
            streamed.files = unpacked.files;
        }
        EXPECT_EQ(streamed, unpacked);
        EXPECT_TRUE(fs::is_empty(tmp / "temp"));
    }
}

std::multiset<std::string> contents(const std::map<std::string, std::string>& files) {
    std::multiset<std::string> out;
    for (const auto& [name, content] : files) out.insert(content);
    return out;
}

// A solid file cut anywhere, or whose inner archive has any byte changed (inside outer blocks
// that are themselves intact, so the stream parser meets the damage): ExtractReadOnly fails
// cleanly or refuses entries exactly as ExtractAll does after unpacking, never writes outside
// its folder, and when it reports nothing wrong the files hold the original contents.
TEST(ReadOnlyExtract, CutOrChangedAnywhereFailsCleanly) {
    TempDir tmp;
    PrivateTempFolder privateTemp(tmp / "temp");
    const std::string inner =
        rawArchive({{"a.db", pattern(1100, 7)}, {"sub\\b.db", "bien"}, {"c.db", ""}}, 1024);
    const std::string whole = solidAround(inner);
    const std::map<std::string, std::string> original = {
        {"a.db", pattern(1100, 7)}, {"sub/b.db", "bien"}, {"c.db", ""}};
    std::vector<std::string> variants;
    for (std::size_t cut = 0; cut < whole.size(); cut += 5)
        variants.push_back(whole.substr(0, cut));
    // Every byte of the inner archive's structure; of the block payloads (which only the
    // checksums guard) and of the header's user and reserved areas (which nobody reads) a few.
    std::vector<bool> sparse(inner.size(), false);
    std::fill(sparse.begin() + kOffUserData, sparse.begin() + kOffComment, true);
    for (const auto& e : parseArchive(inner).entries) {
        std::size_t at = static_cast<std::size_t>(e.entry.Offset) + e.entry.diskSize();
        for (const auto& b : e.blocks) {
            std::fill(sparse.begin() + at + kBlockHeaderSize,
                      sparse.begin() + at + kBlockHeaderSize + b.data.size(), true);
            at += kBlockHeaderSize + b.data.size();
        }
    }
    for (std::size_t at = 0; at < inner.size(); ++at) {
        if (sparse[at] && at % 61 != 0) continue;
        std::string v = inner;
        v[at] ^= static_cast<char>(at % 2 == 0 ? 0x5A : 0x01);
        variants.push_back(solidAround(v));
    }
    std::size_t clean = 0;
    for (std::size_t i = 0; i < variants.size(); ++i) {
        SCOPED_TRACE("variant " + std::to_string(i));
        const fs::path dir = tmp / "v";
        removeAll(dir);
        writeFile(dir / "v.tld", variants[i]);
        const Outcome streamed = extractWith(dir / "v.tld", dir / "ro", true);
        const Outcome unpacked = extractWith(dir / "v.tld", dir / "all", false);
        EXPECT_EQ(streamed.failed, unpacked.failed);
        EXPECT_EQ(streamed.refused, unpacked.refused);
        if (!streamed.failed) {
            EXPECT_TRUE(streamed.files == unpacked.files);
        }
        if (!streamed.failed && streamed.refused.empty()) {
            // Names are not covered by checksums, contents are.
            EXPECT_TRUE(contents(streamed.files) == contents(original));
            ++clean;
        }
        for (const auto& e : fs::recursive_directory_iterator(dir))
            EXPECT_TRUE(e.path() == dir / "v.tld" || isBelow(e.path(), dir / "ro") ||
                        e.path() == dir / "ro" || isBelow(e.path(), dir / "all") ||
                        e.path() == dir / "all")
                << e.path();
        EXPECT_EQ(readFile(dir / "v.tld"), variants[i]);
    }
    EXPECT_GT(clean, 0u);  // changes to fields nobody checks, such as the dates
    EXPECT_TRUE(fs::is_empty(tmp / "temp"));
}
