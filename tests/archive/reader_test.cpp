// The reading side: opening and verifying, ExtractAll of plain and solid archives, the error
// policy, progress, the busy test, enciphered entries, and a full round trip.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "archive/ArchiveTestUtil.h"
#include "archive/Archiver.h"
#include "archive/BlockChecksum.h"
#include "archive/ByteCoding.h"
#include "platform/Cp1252.h"
#include "platform/FileLayer.h"
#include "support/TempDir.h"

using namespace vertek::archive;
using namespace vertek::test;
namespace fs = std::filesystem;

namespace {

// Packs a folder as a container file. A failed ASSERT here only returns from this helper, so the
// calling test goes on and fails at its later checks.
void pack(const fs::path& dir, const fs::path& file) {
    TArchiver a;
    setContainerSettings(a);
    a.SetFileName(file.string());
    a.Open();
    ASSERT_TRUE(a.AddDirectory(dir.string()));
    a.Close();
}

}  // namespace

TEST(Reader, RoundTripOfATreeRestoresBytesNamesAndDates) {
    TempDir tmp;
    const fs::path src = tmp / "src";
    std::map<std::string, std::string> files;  // relative UTF-8 name -> content
    const std::string dirs[] = {"", "Año/", "Año/Categoría/", "niño/ñandú/", "a/b/c/d/"};
    // Three hundred files are spread round-robin over five folders, two of them with non-ASCII
    // names and one four levels deep.
    for (int i = 0; i < 300; ++i) {
        const std::string& d = dirs[i % std::size(dirs)];
        // Every seventh name carries É, Ü and €, which must survive the round trip through the
        // stored name encoding.
        std::string name = d + "tabla" + std::to_string(i) + (i % 7 == 0 ? "ÉÜ€.db" : ".db");
        // Every fifth file is empty. The others take (i * 131) % 5000 bytes, so i = 3 gives 393
        // bytes.
        std::size_t size = static_cast<std::size_t>(i % 5 == 0 ? 0 : (i * 131) % 5000);
        if (i == 17) size = 3 * 1000000;      // several blocks, compressible
        if (i == 18) size = 1000000;          // exactly one block
        if (i == 19) size = 2 * 1000000 + 1;  // does not shrink
        files[name] = i == 19 ? pattern(size, 9) : tableLike(size, static_cast<unsigned>(i));
    }
    std::time_t t0 = 1434000000;  // 2015
    int k = 0;
    // The map's order sets the dates 7 seconds apart, so every file has its own modification time.
    for (const auto& [name, content] : files) {
        writeFile(src / vertek::platform::PathFromUtf8(name), content);
        setMtime(src / vertek::platform::PathFromUtf8(name), t0 + 7 * k++);
    }
    fs::create_directories(src / "vacio");  // an empty folder is not stored by the container
    pack(src, tmp / "x.tld");

    TArchiver a;
    setContainerSettings(a);
    a.SetFileName((tmp / "x.tld").string());
    a.ExtractPath = (tmp / "out").string();
    a.Open();
    EXPECT_FALSE(a.IsEmpty());
    // The count is 300: the empty folder added above does not count as an entry.
    EXPECT_EQ(a.Header().ArchiveInfo.FileCount, 300);
    a.ExtractAll();
    a.Close();

    std::size_t seen = 0;
    for (const auto& e : fs::recursive_directory_iterator(tmp / "out")) {
        if (!e.is_regular_file()) continue;
        ++seen;
        const std::string rel = genericUtf8(fs::relative(e.path(), tmp / "out"));
        ASSERT_TRUE(files.count(rel)) << rel;
        EXPECT_EQ(readFile(e.path()), files[rel]) << rel;
        // Times come back rounded down to an even second: t0 + 7 (odd) returns as t0 + 6, while
        // even times are kept.
        EXPECT_EQ(mtimeOf(e.path()), mtimeOf(src / vertek::platform::PathFromUtf8(rel)) / 2 * 2)
            << rel;
    }
    // Every file was checked above, so equal counts also mean no file is missing.
    EXPECT_EQ(seen, files.size());
    // Names are Windows-1252 bytes on disk.
    const auto outer = parseArchive(readFile(tmp / "x.tld"));
    // The inner archive is the outer file's first entry, read with 1000000-byte blocks.
    const auto inner = parseArchive(entryContent(outer.entries[0], 1000000));
    bool found = false;
    for (const auto& e : inner.entries)
        if (e.entry.Name ==
            "A\xF1o\\Categor\xED"
            "a\\tabla2.db")
            found = true;
    EXPECT_TRUE(found);
}

// Opening a solid file unpacks its inner archive to a temporary file, and FileName reports that
// file while the archive is open. Close must restore the outer name, delete the temporary file and
// leave the outer file's bytes unchanged when nothing was added.
TEST(Reader, OpeningAndExtractingDoesNotRepackAndLeavesNoTemporaryFile) {
    TempDir tmp;
    writeFile(tmp / "db" / "DB.def", "[General]\nNombre=x\n");
    writeFile(tmp / "db" / "empty.db", "");
    pack(tmp / "db", tmp / "x.tld");
    const std::string before = readFile(tmp / "x.tld");
    std::string innerName;
    {
        TArchiver a;
        setContainerSettings(a);
        a.SetFileName((tmp / "x.tld").string());
        a.ExtractPath = (tmp / "out").string();
        a.Open();
        innerName = a.FileName();
        EXPECT_TRUE(fs::exists(innerName));
        // Both with a final separator: Windows gives the temporary folder with one.
        EXPECT_EQ(fs::path(innerName).parent_path() / "", fs::temp_directory_path() / "");
        a.ExtractAll();
        a.Close();
        EXPECT_EQ(a.FileName(), (tmp / "x.tld").string());
    }
    EXPECT_FALSE(fs::exists(innerName));
    EXPECT_EQ(readFile(tmp / "x.tld"), before);
    EXPECT_TRUE(fs::exists(tmp / "out" / "empty.db"));
    // An empty entry must still be created on disk, as a file of zero bytes.
    EXPECT_EQ(fs::file_size(tmp / "out" / "empty.db"), 0u);
    EXPECT_EQ(readFile(tmp / "out" / "DB.def"), "[General]\nNombre=x\n");

    // Adding to an opened solid archive repacks it at Close, keeping the old entries.
    writeFile(tmp / "more" / "NUT.db", "nut");
    {
        TArchiver a;
        setContainerSettings(a);
        a.SetFileName((tmp / "x.tld").string());
        a.Open();
        // Adding to an opened solid file marks it for a repack at Close, so the bytes must change
        // below.
        ASSERT_TRUE(a.AddDirectory((tmp / "more").string()));
        a.Close();
    }
    EXPECT_NE(readFile(tmp / "x.tld"), before);
    TArchiver b;
    setContainerSettings(b);
    b.SetFileName((tmp / "x.tld").string());
    b.ExtractPath = (tmp / "out2").string();
    b.ExtractAll();  // opens by itself
    b.Close();
    EXPECT_EQ(readFile(tmp / "out2" / "NUT.db"), "nut");
    // The entry added by the earlier pack survives the repack alongside the new one.
    EXPECT_EQ(readFile(tmp / "out2" / "DB.def"), "[General]\nNombre=x\n");
}

TEST(Reader, RefusesBadSignatureVersionAndSegments) {
    TempDir tmp;
    std::string good = rawArchive({{"a", "hello"}});
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"sig", "PK\x03\x04 not an archive at all, but long enough to hold a header .........", ""},
        {"short", "ab", ""},
        {"v2", good, "Versión desconocida"},
        {"seg", good, ""},
    };
    // These messages quote the full path, so they are built only once tmp is known.
    cases[0].message = "Firma Erronea: el archivo \"" + (tmp / "sig").string() + "\" no es valido";
    cases[1].message =
        "Firma Erronea: el archivo \"" + (tmp / "short").string() + "\" no es valido";
    // Byte 4 holds the version. Setting it to 2 gives "Versión desconocida", while 0 is accepted
    // further down.
    cases[2].bytes[4] = 2;
    cases[3].bytes[24] = afCompressed;  // afLastSegment missing: one segment of a spanned archive
    cases[3].message = "El archivo \"" + (tmp / "seg").string() +
                       "\" es un segmento de un archivo dividido y no puede abrirse";
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(tmp / c.name, c.bytes);
        TArchiver a;
        setContainerSettings(a);
        a.SetFileName((tmp / c.name).string());
        a.ExtractPath = (tmp / "out").string();
        // errorText gives the message of what the call throws, so each case is compared as text.
        EXPECT_EQ(errorText([&] { a.Open(); }), c.message);
        EXPECT_FALSE(a.IsOpen());
        // Only the cases refused for their signature must leave the archiver empty. The v2 and
        // segment cases are not held to that.
        EXPECT_TRUE(a.IsEmpty() || std::string(c.name) == "v2" || std::string(c.name) == "seg");
        EXPECT_EQ(readFile(tmp / c.name), c.bytes);  // never changed
    }
    // No refused open may create the extraction folder.
    EXPECT_FALSE(fs::exists(tmp / "out"));
    // Version 0 is accepted.
    std::string v0 = good;
    v0[4] = 0;
    writeFile(tmp / "v0", v0);
    // This archiver has no container settings, and ExtractAll opens the file by itself.
    TArchiver a;
    a.SetFileName((tmp / "v0").string());
    a.ExtractPath = (tmp / "out0").string();
    a.RestoreAction = TRestoreAction::raOverwrite;
    a.ExtractAll();
    EXPECT_EQ(readFile(tmp / "out0" / "a"), "hello");
}

TEST(Reader, FlippedByteFailsWithTheCrcMessage) {
    TempDir tmp;
    const std::string content = tableLike(5000, 3);
    // The same damage is tried in a plain archive with a compressed entry and in a packed solid
    // file.
    for (bool solid : {false, true}) {
        SCOPED_TRACE(solid);
        std::string bytes;
        if (solid) {
            writeFile(tmp / "db" / "T.db", content);
            pack(tmp / "db", tmp / "s.tld");
            bytes = readFile(tmp / "s.tld");
        } else {
            bytes = rawArchive({{"T.db", content, ffFile | ffLastPart, true}});
        }
        bytes[bytes.size() - 20] ^= 0x10;  // inside the last block's data
        writeFile(tmp / "bad", bytes);
        TArchiver a;
        setContainerSettings(a);
        a.ErrorAction = TErrorAction::eaAbort;  // no OnError: the error itself reaches us
        a.SetFileName((tmp / "bad").string());
        a.ExtractPath = (tmp / "out").string();
        EXPECT_EQ(errorText([&] {
                      a.Open();
                      a.ExtractAll();
                  }),
                  "CRC incorrecto: los datos dentro del archivo estan corrompidos");
        // Close follows the failed extraction, so the archiver is shut on both passes.
        a.Close();
    }
}

// Blocks are read and verified a few at a time: damage must be found in whichever place of a
// batch it falls, in kept and in compressed blocks, and a whole entry must come back exactly.
TEST(Reader, DamageInAnyBlockOfALongEntryIsFound) {
    TempDir tmp;
    const std::string content = tableLike(11 * 1024 - 300, 5);  // 11 blocks, the last short
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        const std::string good = rawArchive({{"T.db", content, ffFile | ffLastPart, compress}});
        const auto entry = parseArchive(good).entries.at(0);
        ASSERT_EQ(entry.blocks.size(), 11u);
        // Where each block's data starts: the blocks end the file.
        std::vector<std::size_t> dataAt;
        // The blocks end the file and take PartCompressedSize bytes in all. Each block has an
        // 8-byte header, so the data begins 8 bytes after each block's start.
        std::size_t pos = good.size() - static_cast<std::size_t>(entry.entry.PartCompressedSize);
        for (const auto& block : entry.blocks) {
            dataAt.push_back(pos + 8);
            pos += 8 + block.data.size();
        }
        // Rounds 0 to 10 each flip one bit in the middle of block k's data. Round 11 changes
        // nothing and must give back the content exactly.
        for (std::size_t k = 0; k <= dataAt.size(); ++k) {  // the last round damages nothing
            SCOPED_TRACE(k);
            std::string bytes = good;
            if (k < dataAt.size()) bytes[dataAt[k] + entry.blocks[k].data.size() / 2] ^= 0x04;
            writeFile(tmp / "a", bytes);
            removeAll(tmp / "out");
            TArchiver a;
            setContainerSettings(a);
            a.ErrorAction = TErrorAction::eaAbort;
            a.SetFileName((tmp / "a").string());
            a.ExtractPath = (tmp / "out").string();
            const std::string error = errorText([&] {
                a.Open();
                a.ExtractAll();
            });
            a.Close();
            if (k == dataAt.size()) {
                EXPECT_EQ(error, "");
                EXPECT_EQ(readFile(tmp / "out" / "T.db"), content);
            } else {
                EXPECT_EQ(error, "CRC incorrecto: los datos dentro del archivo estan corrompidos");
            }
        }
    }
}

// With blocks large enough, two blocks at a time are compressed and uncompressed on two
// threads. The stored blocks must be those of the one-thread form (an event forces it), and
// damage must be reported for the first bad block after the blocks before it are written,
// whether a block's checksum is wrong or its (checksum-true) data will not uncompress.
TEST(Reader, TwoThreadBlocksMatchOneThreadAndFailInOrder) {
    TempDir tmp;
    // 65536-byte blocks meet the size at which blocks are handled two at a time.
    const std::int32_t bs = 65536;
    // 9 × 65536 + 1000 bytes makes nine full blocks and a tenth of 1000 bytes.
    std::string content = tableLike(9 * bs + 1000, 7);  // 10 blocks, the last short
    unsigned x = 3;
    // A linear congruential sequence fills block 2 with bytes that do not compress, so that block
    // is stored as it is.
    for (std::size_t i = 2 * bs; i < 3 * bs; ++i) {  // block 2 does not shrink: kept as it is
        x = x * 1103515245u + 12345u;
        content[i] = static_cast<char>(x >> 24);
    }
    writeFile(tmp / "src" / "T.db", content);
    // Pack and extract share these settings. English messages make the expected error texts
    // English.
    auto settings = [&](TArchiver& a) {
        a.SetBlockSize(bs);
        a.SetLanguage(TLanguage::lgEnglish);
        a.Options = TOptions{TOption::oCompress, TOption::oRestorePath, TOption::oNoSpanning};
        a.RestoreAction = TRestoreAction::raOverwrite;
        a.ErrorAction = TErrorAction::eaAbort;
    };
    // Setting OnCompressBlock forces the one-thread form, whose blocks the default form must
    // reproduce byte for byte.
    auto packTo = [&](const fs::path& file, bool event) {
        TArchiver a;
        settings(a);
        if (event)
            a.OnCompressBlock = [](TArchiverRoot&, unsigned char* dest, std::size_t& destSize,
                                   const unsigned char* src, std::size_t n, int level) {
                return zlibCompress(dest, destSize, src, n, level);
            };
        a.SetFileName(file.string());
        a.Open();
        ASSERT_TRUE(a.AddFile((tmp / "src" / "T.db").string()));
        a.Close();
    };
    packTo(tmp / "two.arc", false);
    packTo(tmp / "one.arc", true);
    const std::string good = readFile(tmp / "two.arc");
    const auto two = parseArchive(good).entries.at(0);
    const auto one = parseArchive(readFile(tmp / "one.arc")).entries.at(0);
    ASSERT_EQ(two.blocks.size(), 10u);
    ASSERT_EQ(one.blocks.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(two.blocks[i].stored, one.blocks[i].stored);
        EXPECT_EQ(two.blocks[i].check, one.blocks[i].check);
        EXPECT_EQ(two.blocks[i].data, one.blocks[i].data);
        // A negative stored length marks a kept block, and only block 2 is kept.
        EXPECT_EQ(two.blocks[i].stored < 0, i == 2);
    }
    EXPECT_EQ(two.entry.CompressedSize, one.entry.CompressedSize);

    auto extract = [&](const std::string& bytes, bool event) {
        writeFile(tmp / "a", bytes);
        removeAll(tmp / "out");
        TArchiver a;
        settings(a);
        if (event)
            a.OnUncompressBlock = [](TArchiverRoot&, unsigned char* dest, std::size_t& destSize,
                                     const unsigned char* src, std::size_t n) {
                return zlibUncompress(dest, destSize, src, n);
            };
        a.SetFileName((tmp / "a").string());
        a.ExtractPath = (tmp / "out").string();
        const std::string error = errorText([&] {
            a.Open();
            a.ExtractAll();
        });
        a.Close();
        return error;
    };
    // Both the default path and the OnUncompressBlock path must restore the content exactly.
    for (bool event : {false, true}) {
        EXPECT_EQ(extract(good, event), "");
        EXPECT_EQ(readFile(tmp / "out" / "T.db"), content);
    }

    // Where each block's header starts: the blocks end the file.
    std::vector<std::size_t> headAt;
    std::size_t pos = good.size() - static_cast<std::size_t>(two.entry.PartCompressedSize);
    for (const auto& block : two.blocks) {
        headAt.push_back(pos);
        pos += 8 + block.data.size();
    }
    for (std::size_t k = 0; k < headAt.size(); ++k) {
        for (bool checksumTrue : {false, true}) {
            // A kept block has no compressed stream, so a correct checksum would leave nothing
            // that fails to uncompress.
            if (checksumTrue && two.blocks[k].stored < 0) continue;  // nothing to uncompress
            SCOPED_TRACE(testing::Message() << k << " " << checksumTrue);
            std::string bytes = good;
            const std::size_t data = headAt[k] + 8, length = two.blocks[k].data.size();
            // Ruins the stream's header (its first bytes) so that it will not uncompress.
            for (std::size_t j = 0; j < 4; ++j) bytes[data + j] = '\xFF';
            // The checksum is recomputed over the ruined data and written at header + 4. The block
            // then passes its check and fails only when it is uncompressed.
            if (checksumTrue) {
                const auto sum = blockChecksum(bytes.data() + data, length);
                vertek::archive::coding::putU32(
                    reinterpret_cast<unsigned char*>(bytes.data() + headAt[k] + 4), sum);
            }
            EXPECT_EQ(extract(bytes, false), checksumTrue ? "Could not uncompress Block"
                                                          : "Bad CRC: data stored in the archive "
                                                            "is corrupted");
            // Only the blocks before k are written, so k = 3 leaves the first 196608 bytes and k =
            // 0 leaves an empty file.
            EXPECT_EQ(readFile(tmp / "out" / "T.db"), content.substr(0, k * bs));
        }
    }
}

TEST(Reader, ErrorPolicyAsksThenGoesOnOrStopsSilently) {
    TempDir tmp;
    std::string bytes =
        rawArchive({{"one", "first file"}, {"two", "second file"}, {"three", "third"}});
    const auto p = parseArchive(bytes);
    // Damage the first two entries' data.
    bytes[p.entries[0].entry.Offset + p.entries[0].entry.diskSize() + 9] ^= 1;
    bytes[p.entries[1].entry.Offset + p.entries[1].entry.diskSize() + 9] ^= 1;
    writeFile(tmp / "d.arc", bytes);

    struct Case {
        TContinueAnswer answer;
        std::size_t questions;
        bool aborted;
        bool thirdWritten;
    } cases[] = {
        {TContinueAnswer::Yes, 2, false, true},
        {TContinueAnswer::YesToAll, 1, false, true},
        {TContinueAnswer::No, 1, true, false},
    };
    for (const auto& c : cases) {
        removeAll(tmp / "out");
        TArchiver a;
        setContainerSettings(a);
        // The unattended prompt records each continue request and gives the answer set here.
        UnattendedPrompt prompt;
        prompt.continueAnswer = c.answer;
        a.SetPrompt(&prompt);
        std::vector<std::string> shown;
        a.OnError = [&](TArchiverRoot&, const std::exception& e, const TFileEntry& entry,
                        TErrorAction&) { shown.push_back(entry.Name + ": " + e.what()); };
        std::vector<int> progress;
        a.OnFileProgress = [&](TArchiverRoot&, int pct) { progress.push_back(pct); };
        a.SetFileName((tmp / "d.arc").string());
        a.ExtractPath = (tmp / "out").string();
        bool aborted = false;
        try {
            a.ExtractAll();
        } catch (const EAbort&) {
            aborted = true;
        }
        EXPECT_EQ(aborted, c.aborted);
        EXPECT_EQ(prompt.continueRequests.size(), c.questions);
        ASSERT_FALSE(prompt.continueRequests.empty());
        const auto& r = prompt.continueRequests[0];
        EXPECT_EQ(r.title, "Confirmación");
        EXPECT_EQ(r.errorCaption, "Error");
        EXPECT_EQ(r.fileCaption, "Archivo");
        EXPECT_EQ(r.fileName, "one");
        EXPECT_EQ(r.message, "CRC incorrecto: los datos dentro del archivo estan corrompidos");
        // "first file" is 10 bytes, and the date follows two blanks.
        EXPECT_EQ(r.sizeAndDate.substr(0, 10), "10 bytes  ");
        EXPECT_EQ(r.question, "¿ Desea continuar ?");
        EXPECT_EQ(r.yes + "|" + r.yesToAll + "|" + r.no, "&Si|Si a &Todo|&No");
        // OnError runs for each bad entry reached, so after the No answer only "one" is reported.
        EXPECT_EQ(shown.size(), c.aborted ? 1u : 2u);
        EXPECT_EQ(shown[0], "one: CRC incorrecto: los datos dentro del archivo estan corrompidos");
        EXPECT_EQ(fs::exists(tmp / "out" / "three"), c.thirdWritten);
        if (!c.aborted) {
            EXPECT_EQ(progress.back(), 100);
        }
        a.Close();
    }
}

TEST(Reader, SolidOpenProgressRunsToFiftyThenExtractToHundred) {
    TempDir tmp;
    writeFile(tmp / "db" / "big.db", pattern(2500000, 4));
    pack(tmp / "db", tmp / "p.tld");
    TArchiver a;
    setContainerSettings(a);
    std::vector<int> progress;
    a.OnFileProgress = [&](TArchiverRoot&, int pct) { progress.push_back(pct); };
    a.SetFileName((tmp / "p.tld").string());
    a.ExtractPath = (tmp / "out").string();
    a.Open();
    ASSERT_FALSE(progress.empty());
    // Opening a solid file reports the unpacking as 0 to 50, and ExtractAll reports again from 0
    // to 100. Each run must only rise.
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 50);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    progress.clear();
    a.ExtractAll();
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    a.Close();
}

TEST(Reader, RequestsDuringAnOperationGetTheBusyMessage) {
    TempDir tmp;
    writeFile(tmp / "db" / "a.db", "a");
    TArchiver a;
    setContainerSettings(a);
    a.SetFileName((tmp / "b.tld").string());
    a.Open();
    bool nestedResult = true;
    bool asked = false;
    // The guard lets the nested request happen only once. Both the nested AddDirectory and Close
    // must be refused with the busy message while the outer call runs.
    a.OnFileProgress = [&](TArchiverRoot&, int) {
        if (asked) return;
        asked = true;
        nestedResult = a.AddDirectory((tmp / "db").string());
        a.Close();  // refused as well
    };
    EXPECT_TRUE(a.AddDirectory((tmp / "db").string()));
    EXPECT_FALSE(nestedResult);
    ASSERT_EQ(a.DefaultPrompt().messages.size(), 2u);
    EXPECT_EQ(a.DefaultPrompt().messages[0],
              "Component TArchiver is busy. Abort current operation and try again");
    // The refused Close left the archive open.
    EXPECT_TRUE(a.IsOpen());
    a.OnFileProgress = nullptr;
    a.Close();
    EXPECT_FALSE(a.IsOpen());
}

TEST(Reader, RestoreActionsAndAttributes) {
    TempDir tmp;
    std::string bytes = rawArchive({{"f", "new content"}, {"ro", "locked"}});
    // Give "ro" the read-only attribute.
    auto p = parseArchive(bytes);
    // The position counts from the second entry's start past its two-letter name, "ro".
    const std::size_t attrPos = static_cast<std::size_t>(p.entries[1].entry.Offset) + 4 + 2 + 10;
    bytes[attrPos] = static_cast<char>(faArchive | faReadOnly);
    writeFile(tmp / "r.arc", bytes);
    struct Case {
        TRestoreAction action;
        bool existing;
        bool written;
    } cases[] = {
        {TRestoreAction::raOverwrite, true, true},
        {TRestoreAction::raOverwrite, false, true},
        {TRestoreAction::raSkip, true, false},
        {TRestoreAction::raSkip, false, true},
        {TRestoreAction::raExistingOnly, false, false},
        {TRestoreAction::raExistingOnly, true, true},
        {TRestoreAction::raAsk, true, false},
        {TRestoreAction::raAsk, false, true},
        {TRestoreAction::raUpdate, true, true},  // the existing file is dated now: later than 2023
    };
    for (const auto& c : cases) {
        removeAll(tmp / "out");
        if (c.existing) {
            writeFile(tmp / "out" / "f", "old");
            setMtime(tmp / "out" / "f", 1000000000);  // 2001: older than the entry
            // The existing file loses owner write permission, so raOverwrite must replace even a
            // read-only file.
            fs::permissions(tmp / "out" / "f", fs::perms::owner_write, fs::perm_options::remove);
        }
        TArchiver a;
        a.RestoreAction = c.action;
        a.SetFileName((tmp / "r.arc").string());
        a.ExtractPath = (tmp / "out").string();
        a.ExtractAll();
        a.Close();
        EXPECT_EQ(readFile(tmp / "out" / "f") == "new content", c.written)
            << static_cast<int>(c.action);
    }
    // Only the last case's "ro" is examined. It must come out without owner write permission, from
    // the read-only attribute given above.
    const auto perms = fs::status(tmp / "out" / "ro").permissions();
    EXPECT_EQ(perms & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(readFile(tmp / "out" / "ro"), "locked");
}

TEST(Reader, EncipheredEntriesNeedTheKey) {
    TempDir tmp;
    const std::string content = tableLike(30000, 5);
    writeFile(tmp / "db" / "secret.db", content);
    {
        TArchiver a;
        setContainerSettings(a);
        a.Options += TOption::oEncryptFiles;
        // The key is given through the default prompt, which is asked for it when adding with
        // oEncryptFiles.
        a.DefaultPrompt().key = "clave de prueba";
        a.SetFileName((tmp / "c.tld").string());
        a.Open();
        ASSERT_TRUE(a.AddDirectory((tmp / "db").string()));
        a.Close();
    }
    // With oEncryptFiles every added file is enciphered, the repacked inner archive too.
    const auto outer = parseArchive(readFile(tmp / "c.tld"));
    ASSERT_EQ(outer.entries.size(), 1u);
    // The one outer entry, the repacked inner archive, carries ffCrypted along with its usual
    // flags.
    EXPECT_EQ(outer.entries[0].entry.Flags, ffFile | ffLastPart | ffCrypted);
    for (const auto& b : outer.entries[0].blocks) EXPECT_EQ(b.data.size() % 8, 1u);

    struct Case {
        std::optional<std::string> key;
        std::string error;
    } cases[] = {
        {"clave de prueba", ""},
        {"otra clave!", "El archivo no podra desencriptarse. Introdujo una clave invalida"},
        {std::nullopt, "Operation aborted"},
    };
    for (const auto& c : cases) {
        removeAll(tmp / "out");
        TArchiver a;
        setContainerSettings(a);
        a.ErrorAction = TErrorAction::eaAbort;
        a.DefaultPrompt().key = c.key;
        a.SetFileName((tmp / "c.tld").string());
        a.ExtractPath = (tmp / "out").string();
        EXPECT_EQ(errorText([&] { a.ExtractAll(); }), c.error);
        if (c.error.empty()) {
            EXPECT_EQ(readFile(tmp / "out" / "secret.db"), content);
        }
        a.Close();
    }
}

// The inner archive of a solid archive is opened as it is: the bytes stay, and a link, a
// missing file or a directory under the name is refused.
TEST(FileStreamExisting, KeepsContentAndRefusesLinksAndNonFiles) {
    TempDir dir;
    const fs::path file = dir / "inner.tmp";
    {
        FileStream f;
        // CreateExclusive makes the file, and leaving the block closes it before it is reopened.
        ASSERT_TRUE(f.open(file.string(), FileStream::Mode::CreateExclusive));
        ASSERT_TRUE(f.writeAt(0, "abc", 3));
    }
    FileStream f;
    // ExistingNoFollow opens the file as it is: the 3 bytes are kept, and writing at 3 extends
    // them.
    ASSERT_TRUE(f.open(file.string(), FileStream::Mode::ExistingNoFollow));
    EXPECT_EQ(f.size(), 3);
    ASSERT_TRUE(f.writeAt(3, "d", 1));
    char back[4] = {};
    ASSERT_TRUE(f.readAt(0, back, 4));
    EXPECT_EQ(std::string(back, 4), "abcd");
    f.close();

    std::vector<std::string> names{"missing.tmp", "sub.tmp"};
#ifndef _WIN32  // making a link needs a privilege on Windows
    fs::create_symlink(file, dir / "link.tmp");
    names.push_back("link.tmp");
#endif
    fs::create_directory(dir / "sub.tmp");
    // A missing name, a folder and, off Windows, a symbolic link must each make open fail.
    for (const std::string& name : names) {
        FileStream g;
        EXPECT_FALSE(g.open((dir / name).string(), FileStream::Mode::ExistingNoFollow)) << name;
    }
}
