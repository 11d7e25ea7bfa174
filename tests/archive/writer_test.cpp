// The writing side: exact bytes of new, plain and solid archives, block cutting, AddDirectory.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <optional>

#include "archive/ArchiveTestUtil.h"
#include "archive/Archiver.h"
#include "platform/FileLayer.h"
#include "support/FailingFileLayer.h"
#include "support/TempDir.h"

using namespace vertek::archive;
using namespace vertek::test;
namespace fs = std::filesystem;

namespace {

// A plain (not solid) compressed archive with small blocks.
void plainSettings(TArchiver& a, std::int32_t blockSize = 1024) {
    a.SetBlockSize(blockSize);
    a.Options = TOptions{TOption::oCompress, TOption::oRecurseFolders, TOption::oRestorePath,
                         TOption::oNoSpanning};
    a.RestoreAction = TRestoreAction::raOverwrite;
    a.ErrorAction = TErrorAction::eaAbort;
}

}  // namespace

// A new archive with nothing added is its header alone: 273 bytes, with EndOfData pointing at its
// own end and both file counts at zero.
TEST(Writer, NewArchiveIs273BytesPlainAndSolid) {
    TempDir tmp;
    {
        TArchiver a;
        plainSettings(a);
        a.SetFileName((tmp / "plain.arc").string());
        a.Open();
        EXPECT_TRUE(a.IsEmpty());
        a.Close();
    }
    const std::string plain = readFile(tmp / "plain.arc");
    ASSERT_EQ(plain.size(), 273u);
    auto h = parseArchive(plain).header;
    EXPECT_EQ(h.Signature, 4664);
    EXPECT_EQ(h.Version, 1);
    EXPECT_EQ(h.BlockSize, 1024);
    EXPECT_EQ(h.EndOfData, 273);
    EXPECT_EQ(h.Segment, 1);
    EXPECT_EQ(h.ArchiveFlags, afLastSegment | afCompressed);
    EXPECT_EQ(h.ArchiveInfo.FileCount, 0);
    EXPECT_EQ(h.SegmentInfo.FileCount, 0);

    // A solid archive's file holds its empty header as soon as it is opened.
    TArchiver s;
    setContainerSettings(s);
    s.SetFileName((tmp / "solid.tld").string());
    s.Open();
    const std::string early = readFile(tmp / "solid.tld");
    ASSERT_EQ(early.size(), 273u);
    EXPECT_EQ(parseArchive(early).header.ArchiveFlags, 0x16);
    EXPECT_EQ(parseArchive(early).header.BlockSize, 1000000);
    EXPECT_TRUE(s.IsEmpty());
    // Header() now reports the inner archive's header, so its flags differ from the 0x16 read from
    // the file on disk.
    EXPECT_EQ(s.Header().ArchiveFlags, 0x10);  // the component now works on the inner archive
    s.Close();
    // After Close the archiver still reports the outer file's name, not a name belonging to the
    // inner archive.
    EXPECT_EQ(s.FileName(), (tmp / "solid.tld").string());
}

TEST(Writer, SolidArchiveOfOneDbDefHasThe432ByteInnerArchive) {
    TempDir tmp;
    const std::string content = pattern(100);
    writeFile(tmp / "db" / "DB.def", content);
    PrivateTempFolder privateTemp(tmp / "temp");
    // The set of temporary archives is taken before the archiver exists, so the later equality
    // shows that Close removed whatever inner archive it made.
    const auto before = tempArchives();
    {
        TArchiver a;
        setContainerSettings(a);
        a.SetFileName((tmp / "x.tld").string());
        a.Open();
        EXPECT_TRUE(a.AddDirectory((tmp / "db").string()));
        a.Close();
    }
    EXPECT_EQ(tempArchives(), before);  // the temporary inner archive is gone

    const std::string bytes = readFile(tmp / "x.tld");
    const ParsedArchive outer = parseArchive(bytes);
    EXPECT_EQ(outer.header.ArchiveFlags, 0x16);
    // EndOfData equals the file length, so nothing follows the last stored entry.
    EXPECT_EQ(outer.header.EndOfData, static_cast<std::int32_t>(bytes.size()));
    EXPECT_EQ(outer.header.ArchiveInfo.FileCount, 1);
    EXPECT_EQ(outer.header.ArchiveInfo.Size, 432.0);
    ASSERT_EQ(outer.entries.size(), 1u);
    const TFileEntry& oe = outer.entries[0].entry;
    // More than 12 characters leaves at least one character between the 8-character prefix and the
    // 4-character suffix. For example, a 20-character name leaves 8 hex digits at substr(8, 8).
    ASSERT_GT(oe.Name.size(), 12u);
    EXPECT_EQ(oe.Name.substr(0, 8), "~Archiv-");
    EXPECT_EQ(oe.Name.substr(oe.Name.size() - 4), ".tmp");
    const std::string hex = oe.Name.substr(8, oe.Name.size() - 12);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << oe.Name;
    EXPECT_EQ(oe.Size, 432);
    EXPECT_EQ(oe.Flags, 0x05);
    ASSERT_EQ(outer.entries[0].blocks.size(), 1u);
    const auto& ob = outer.entries[0].blocks[0];
    EXPECT_EQ(ob.check, blockChecksum(ob.data.data(), ob.data.size()));
    // Each stored block costs an 8-byte header plus its data, the same sum the block-cutting test
    // adds up. One block of n bytes therefore gives CompressedSize n + 8.
    EXPECT_EQ(oe.CompressedSize, static_cast<std::int32_t>(8 + ob.data.size()));
    EXPECT_EQ(outer.header.ArchiveInfo.CompressedSize, oe.CompressedSize);

    // The outer entry is reassembled with the solid block size of 1000000. Its bytes must form a
    // complete archive of 432 bytes: the 273-byte header, the entry's record and its 108 stored
    // bytes.
    const std::string inner = entryContent(outer.entries[0], 1000000);
    ASSERT_EQ(inner.size(), 432u);
    const ParsedArchive in = parseArchive(inner);
    EXPECT_EQ(in.header.ArchiveFlags, 0x10);
    EXPECT_EQ(in.header.BlockSize, 1000000);
    EXPECT_EQ(in.header.EndOfData, 432);
    EXPECT_EQ(in.header.ArchiveInfo.FileCount, 1);
    EXPECT_EQ(in.header.SegmentInfo.FileCount, 1);
    EXPECT_EQ(in.header.ArchiveInfo.Size, 100.0);
    EXPECT_EQ(in.header.ArchiveInfo.CompressedSize, 108.0);
    ASSERT_EQ(in.entries.size(), 1u);
    const TFileEntry& ie = in.entries[0].entry;
    EXPECT_EQ(ie.Name, "DB.def");
    // The only entry starts right after the 273-byte header.
    EXPECT_EQ(ie.Offset, 273);
    EXPECT_EQ(ie.Flags, 0x05);
    EXPECT_EQ(ie.Segment, 1);
    EXPECT_EQ(ie.Size, 100);
    EXPECT_EQ(ie.PartSize, 100);
    EXPECT_EQ(ie.CompressedSize, 108);
    EXPECT_EQ(ie.PartCompressedSize, 108);
    EXPECT_EQ(ie.Attr & faArchive, faArchive);
    ASSERT_EQ(in.entries[0].blocks.size(), 1u);
    // pattern(100) did not shrink, so the block holds the raw input and records its length as
    // -100. Its data then equals the source content byte for byte.
    EXPECT_EQ(in.entries[0].blocks[0].stored, -100);
    EXPECT_EQ(in.entries[0].blocks[0].check, blockChecksum(content.data(), 100));
    EXPECT_EQ(in.entries[0].blocks[0].data, content);
    const auto date = fs::last_write_time(tmp / "db" / "DB.def");
    (void)date;
    // Only a lower bound on the stored date is checked. The file's write time is read but not
    // compared.
    EXPECT_GT(ie.Date, 40000.0);
}

TEST(Writer, FilesAreCutIntoBlocksOfBlockSize) {
    TempDir tmp;
    const std::int32_t bs = 1024;
    struct Case {
        const char* name;
        std::size_t size;
        std::size_t blocks;
        bool compressible;
    } cases[] = {
        // A one-byte block never shrinks, so it is kept as it is.
        {"empty", 0, 0, true},           {"one", 1, 1, false},
        {"exact1", 1024, 1, false},      {"exact3", 3 * 1024, 3, true},
        {"exact3b", 3 * 1024, 3, false}, {"over", 3 * 1024 + 1, 4, false},
    };
    // Compressible cases and the one-byte case get repeated 'a'; the others get pattern(), which
    // the expectations below treat as kept raw.
    for (const auto& c : cases)
        writeFile(tmp / "src" / c.name,
                  c.compressible || c.size == 1 ? std::string(c.size, 'a') : pattern(c.size));
    TArchiver a;
    plainSettings(a, bs);
    a.SetFileName((tmp / "p.arc").string());
    a.Open();
    ASSERT_TRUE(a.AddDirectory((tmp / "src").string()));
    a.Close();
    const ParsedArchive p = parseArchive(readFile(tmp / "p.arc"));
    // There is one entry per case, including "empty", which has zero blocks. The find_if below
    // relies on each case name being unique and present.
    ASSERT_EQ(p.entries.size(), std::size(cases));
    for (const auto& pe : p.entries) {
        const auto& c = *std::find_if(std::begin(cases), std::end(cases),
                                      [&](const Case& k) { return pe.entry.Name == k.name; });
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pe.blocks.size(), c.blocks);
        EXPECT_EQ(pe.entry.Size, static_cast<std::int32_t>(c.size));
        std::int32_t stored = 0;
        for (std::size_t i = 0; i < pe.blocks.size(); ++i) {
            const auto& b = pe.blocks[i];
            stored += static_cast<std::int32_t>(8 + b.data.size());
            EXPECT_EQ(b.check, blockChecksum(b.data.data(), b.data.size()));
            if (c.compressible) {
                EXPECT_GT(b.stored, 0);
            } else {  // kept as it is: the negative input length
                // This is the raw input length of block i. For "over" (3073 bytes) the blocks hold
                // 1024, 1024, 1024 and then min(1024, 3073 - 3072) = 1 byte, stored as -1.
                const std::size_t input = std::min<std::size_t>(bs, c.size - i * bs);
                EXPECT_EQ(b.stored, -static_cast<std::int32_t>(input));
            }
        }
        // With oNoSpanning the file is one part, so the part's stored size and the whole entry's
        // stored size are both the sum of 8 + data over its blocks.
        EXPECT_EQ(pe.entry.PartCompressedSize, stored);
        EXPECT_EQ(pe.entry.CompressedSize, stored);
        // Reassembling the blocks with the same block size must give back the source file exactly,
        // whether each block was compressed or kept raw.
        EXPECT_EQ(entryContent(pe, bs), readFile(tmp / "src" / c.name));
    }
}

TEST(Writer, AddDirectoryOrderNamesAndOwnFile) {
    TempDir tmp;
    writeFile(tmp / "d" / "b.db", "b");
    writeFile(tmp / "d" / "a.db", "a");
    writeFile(tmp / "d" / "sub" / "deep" / "c.db", "c");
    writeFile(tmp / "d" / "sub" / "x.px", "x");
    fs::create_directories(tmp / "d" / "empty");
#ifndef _WIN32  // Windows has no FIFOs, and making a link needs a privilege there
    ::mkfifo((tmp / "d" / "pipe").c_str(), 0600);                 // never read: it could block
    fs::create_directory_symlink(tmp / "d", tmp / "d" / "loop");  // never followed
#endif
    TArchiver a;
    plainSettings(a);
    a.SetFileName((tmp / "d" / "self.arc").string());  // inside the directory being added
    a.Open();
    // A directory that does not exist makes AddDirectory return false without throwing, and the
    // archive stays usable for the next call.
    EXPECT_FALSE(a.AddDirectory((tmp / "missing").string()));
    ASSERT_TRUE(a.AddDirectory((tmp / "d").string()));
    a.Close();
    std::vector<std::string> names;
    for (const auto& e : parseArchive(readFile(tmp / "d" / "self.arc")).entries)
        names.push_back(e.entry.Name);
    // Files of a directory before its subdirectories; no empty folder (oStoreEmptyFolders off);
    // the archive itself never.
    EXPECT_EQ(names, (std::vector<std::string>{"a.db", "b.db", "sub\\x.px", "sub\\deep\\c.db"}));
}

TEST(Writer, EmptyFoldersAndAddingTwice) {
    TempDir tmp;
    writeFile(tmp / "d" / "f", "data");
    fs::create_directories(tmp / "d" / "empty");
    TArchiver a;
    plainSettings(a);
    a.Options += TOption::oStoreEmptyFolders;
    a.SetFileName((tmp / "e.arc").string());
    a.Open();
    ASSERT_TRUE(a.AddDirectory((tmp / "d").string()));
    // The second AddDirectory appends after the first pass instead of replacing it, so entries[2]
    // is "f" again and the counts double to 4.
    ASSERT_TRUE(a.AddDirectory((tmp / "d").string()));  // every file stored twice
    a.Close();
    const auto p = parseArchive(readFile(tmp / "e.arc"));
    ASSERT_EQ(p.entries.size(), 4u);
    // An empty folder is stored as its name followed by "\.", flagged as a directory and last
    // part, with no blocks.
    EXPECT_EQ(p.entries[1].entry.Name, "empty\\.");
    EXPECT_EQ(p.entries[1].entry.Flags, ffDirectory | ffLastPart);
    EXPECT_TRUE(p.entries[1].blocks.empty());
    EXPECT_EQ(p.entries[2].entry.Name, "f");
    EXPECT_EQ(p.header.ArchiveInfo.FileCount, 4);
}

TEST(Writer, PropertiesAndIdempotentOpenClose) {
    TArchiver a;
    // A fresh archiver starts with block size 65536, and the test expects it to keep that value
    // after SetBlockSize(1000). With plainSettings the same setter does take effect, as the 1024
    // read back from the header shows.
    EXPECT_EQ(a.BlockSize(), 65536);
    a.SetBlockSize(1000);  // ignored
    EXPECT_EQ(a.BlockSize(), 65536);
    EXPECT_EQ(a.Filter, "*.*");
    EXPECT_EQ(a.RestoreAction, TRestoreAction::raAsk);
    EXPECT_TRUE(a.Options.has(TOption::oSecureAccess));
    EXPECT_FALSE(a.Options.has(TOption::oCreateSolidArchives));
    // SetMaxSegmentSize(1000) is expected to throw EArchiver with the default settings.
    EXPECT_THROW(a.SetMaxSegmentSize(1000), EArchiver);
    a.Close();  // closed: nothing
    TempDir tmp;
    a.SetFileName((tmp / "i.arc").string());
    a.Open();
    const std::int32_t id = a.Header().ArchiveID;
    // The second Open must leave the archive as it was. An unchanged ArchiveID shows the header
    // was not created again.
    a.Open();  // nothing the second time
    EXPECT_EQ(a.Header().ArchiveID, id);
    a.SetLanguage(TLanguage::lgEnglish);
    a.Close();
    // With an empty file name, Open throws the exact "needs property" message and leaves the
    // archiver closed. Setting the language to English just before fixes which message text is
    // compared.
    a.SetFileName("");
    try {
        a.Open();
        FAIL();
    } catch (const EArchiver& e) {
        EXPECT_STREQ(e.what(), "\"Archiver\" needs property \"FileName\"");
    }
    EXPECT_FALSE(a.IsOpen());
}

TEST(Writer, RefusesNamesThatWouldNotComeBackAndReadOnlyArchives) {
    TempDir tmp;
    writeFile(tmp / "d" / "ok.db", "ok");
    const std::vector<std::string> unstorable = {
#ifndef _WIN32  // on Windows a backslash separates folders and a colon names a file's stream
        "dos:puntos",
        "barra\\invertida",
#endif
        "漢字.db",
    };
    // Each unstorable name is made through PathFromUtf8, so the file exists on disk even though
    // the archive cannot hold its name.
    for (const auto& name : unstorable)
        writeFile(tmp / "d" / vertek::platform::PathFromUtf8(name), "x");
    TArchiver a;
    setContainerSettings(a);
    a.ErrorAction = TErrorAction::eaContinue;
    std::vector<std::string> refused;
    // With eaContinue, each refused file reaches OnError and AddDirectory still returns true. One
    // message per unstorable name is expected.
    a.OnError = [&](TArchiverRoot&, const std::exception& e, const TFileEntry&, TErrorAction&) {
        refused.push_back(e.what());
    };
    a.SetFileName((tmp / "n.tld").string());
    a.Open();
    ASSERT_TRUE(a.AddDirectory((tmp / "d").string()));
    a.Close();
    ASSERT_EQ(refused.size(), unstorable.size());
    EXPECT_NE(refused[0].find("no puede guardarse en el archivo"), std::string::npos) << refused[0];

    // A solid archive whose file is read-only refuses additions (they would reach the file at
    // Close through the inner archive).
    fs::permissions(tmp / "n.tld",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    TArchiver b;
    setContainerSettings(b);
    b.SetFileName((tmp / "n.tld").string());
    b.Open();
    EXPECT_THROW(b.AddDirectory((tmp / "d").string()), EArchiver);
    b.Close();
}

TEST(Writer, ProgressRoundsHalvesToEven) {
    TempDir tmp;
    writeFile(tmp / "f.db", std::string(8 * 1024, 'z'));
    TArchiver a;
    plainSettings(a, 1024);
    std::vector<int> progress;
    a.OnFileProgress = [&](TArchiverRoot&, int pct) { progress.push_back(pct); };
    a.SetFileName((tmp / "g.arc").string());
    a.Open();
    ASSERT_TRUE(a.AddFile((tmp / "f.db").string()));  // the total is this file's size
    a.Close();
    EXPECT_EQ(progress, (std::vector<int>{0, 12, 25, 38, 50, 62, 75, 88, 100}));
}

TEST(Writer, SolidRepackThatFailsKeepsTheOldArchive) {
    struct Case {
        const char* what;
        std::optional<FileCall> failing;
        std::optional<std::uint64_t> byteLimit;
        // The temporary file's name has a unique middle part, so the message is matched by its
        // prefix and suffix instead of as a whole.
        std::string prefix;  // the message up to the new file's unique part
        std::string suffix;
    };
    TempDir tmp;
    const fs::path target = tmp / "x.tld";
    const std::string name = target.string();
    const Case cases[] = {
        {"full disk", std::nullopt, 100, "Error de escritura en " + name + ".~", ".tmp"},
        {"flush", FileCall::Sync, std::nullopt, "Error de escritura en " + name + ".~", ".tmp"},
        {"rename", FileCall::Replace, std::nullopt,
         "No puedo renombrar el archivo \"" + name + ".~", ".tmp\" a \"" + name + "\""},
    };
    writeFile(tmp / "db" / "DB.def", "[General]\nNombre=x\n");
    writeFile(tmp / "more" / "NUT.db", pattern(5000));
    {
        TArchiver a;
        setContainerSettings(a);
        a.SetFileName(name);
        a.Open();
        ASSERT_TRUE(a.AddDirectory((tmp / "db").string()));
        a.Close();
    }
    const std::string before = readFile(target);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TArchiver a;
        setContainerSettings(a);
        a.SetFileName(name);
        a.Open();
        ASSERT_TRUE(a.AddDirectory((tmp / "more").string()));
        std::string message;
        {
            // The failing file layer is installed only around Close, so Open and AddDirectory run
            // normally. Only the repack that Close performs meets the injected failure.
            FailingFileLayer::Scope failing;
            if (c.failing) failing.layer.failOn(*c.failing);
            // failAfterBytes(100) is how the "full disk" case fails: writes stop after 100 bytes.
            if (c.byteLimit) failing.layer.failAfterBytes(*c.byteLimit);
            try {
                a.Close();
            } catch (const EArchiver& e) {
                message = e.what();
            }
        }
        EXPECT_TRUE(message.starts_with(c.prefix)) << message;
        EXPECT_TRUE(message.ends_with(c.suffix)) << message;
        // Whichever step fails — writing, syncing or replacing — the target keeps the bytes it had
        // before the repack.
        EXPECT_EQ(readFile(target), before);
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(tmp.path()))
            left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        // Only the two source folders and the archive remain, so no temporary file is left beside
        // the target after a failed repack.
        EXPECT_EQ(left, (std::vector<std::string>{"db", "more", "x.tld"}));
    }
}

// The inner archive of a new solid archive has no name in the temporary folder while the
// archive is open, so it cannot outlive the process; the archive is complete all the same, and
// a repack that fails leaves nothing behind either.
TEST(Writer, NewSolidArchiveKeepsItsInnerArchiveWithoutAName) {
    TempDir tmp;
    PrivateTempFolder privateTemp(tmp / "temp");
    writeFile(tmp / "db" / "DB.def", "[General]\nNombre=x\n");
    writeFile(tmp / "db" / "NUT.db", pattern(3000));
    // The same sequence runs twice: once with a normal Close that saves, and once where Close
    // fails after 100 bytes. Each run uses its own target file.
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing" : "saved");
        const fs::path target = tmp / (failing ? "f.tld" : "x.tld");
        TArchiver a;
        setContainerSettings(a);
        a.SetFileName(target.string());
        a.Open();
        ASSERT_TRUE(a.AddDirectory((tmp / "db").string()));
        // Whether the inner archive goes without a name while open depends on
        // InnerArchiveUnnamedWhileOpen(). Only when it does is the temporary folder expected to be
        // empty at this point.
        if (InnerArchiveUnnamedWhileOpen()) {
            EXPECT_TRUE(tempArchives().empty());
        }
        std::string message;
        {
            FailingFileLayer::Scope layer;
            if (failing) layer.layer.failAfterBytes(100);
            try {
                a.Close();
            } catch (const EArchiver& e) {
                message = e.what();
            }
        }
        // A failure is expected only in the failing run, and a message must be present exactly
        // then.
        EXPECT_EQ(message.empty(), !failing) << message;
        // The temporary folder is empty after Close whether the repack succeeded or failed.
        EXPECT_TRUE(tempArchives().empty());
        if (failing) continue;
        const auto outer = parseArchive(readFile(target));
        ASSERT_EQ(outer.entries.size(), 1u);
        EXPECT_EQ(outer.entries[0].entry.Name.substr(0, 8), "~Archiv-");
        // The outer entry's attributes are expected to be faArchive and nothing else.
        EXPECT_EQ(outer.entries[0].entry.Attr, faArchive);
        // The inner archive is reassembled with the solid block size, and its two entries must
        // come back in the order they were added, with their original contents.
        const auto inner = parseArchive(entryContent(outer.entries[0], 1000000));
        ASSERT_EQ(inner.entries.size(), 2u);
        EXPECT_EQ(entryContent(inner.entries[0], 1000000), "[General]\nNombre=x\n");
        EXPECT_EQ(entryContent(inner.entries[1], 1000000), pattern(3000));
    }
}
