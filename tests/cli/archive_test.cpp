// vertek archive list | extract | pack, run in-process.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli/CliTestUtil.h"
#include "platform/FileLayer.h"
#include "support/FailingFileLayer.h"
#include "support/Files.h"
#include "support/TempDir.h"

using vertek::test::readFile;
using vertek::test::runCli;
using vertek::test::TempDir;
using vertek::test::writeFile;
namespace fs = std::filesystem;

namespace {}  // namespace

// Packs a folder, lists the archive, extracts it, then packs into a file inside the packed folder.
// This checks entry names, sizes and file contents across all four commands.
TEST(ArchiveCli, PackListExtractRoundTrip) {
    TempDir tmp;
    writeFile(tmp / "db" / "DB.def", "[General]\n");
    const fs::path ano = vertek::platform::PathFromUtf8("Año");  // the UTF-8 name on every system
    writeFile(tmp / "db" / ano / "Nut.db", std::string(5000, 'n'));
    // The target already exists with unrelated bytes, so pack must replace it rather than refuse
    // or add to it.
    writeFile(tmp / "x.tld", "old content that is replaced");

    auto r = runCli({"archive", "pack", (tmp / "db").string(), (tmp / "x.tld").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no progress bar when stderr is not a terminal

    r = runCli({"archive", "list", (tmp / "x.tld").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The listing shows two levels, the solid outer archive and the inner archive it holds, and
    // each has its own ArchiveFlags line whose exact value is pinned here.
    EXPECT_NE(r.out.find("Archive (solid):"), std::string::npos);
    EXPECT_NE(r.out.find("ArchiveFlags    0x16"), std::string::npos);
    EXPECT_NE(r.out.find("Inner archive:"), std::string::npos);
    EXPECT_NE(r.out.find("ArchiveFlags    0x10"), std::string::npos);
    EXPECT_NE(r.out.find("Entries: 2"), std::string::npos);
    // Entry names use a backslash between folder and file on every host, and keep the UTF-8 folder
    // name intact.
    EXPECT_NE(r.out.find("Año\\Nut.db"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("5000"), std::string::npos);
    // The per-entry flags are printed as hex followed by their names in parentheses.
    EXPECT_NE(r.out.find("0x05 (file,last-part)"), std::string::npos);

    r = runCli({"archive", "extract", (tmp / "x.tld").string(), (tmp / "out").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(tmp / "out" / "DB.def"), "[General]\n");
    EXPECT_EQ(readFile(tmp / "out" / ano / "Nut.db"), std::string(5000, 'n'));

    // Packing into a file inside the packed directory leaves the old version out.
    r = runCli({"archive", "pack", (tmp / "out").string(), (tmp / "out" / "self.tld").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // By this second pack, self.tld from the first pack sits inside the packed folder. The listing
    // still counting 2 entries (DB.def and Año\Nut.db) shows that file was not packed into itself.
    r = runCli({"archive", "pack", (tmp / "out").string(), (tmp / "out" / "self.tld").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = runCli({"archive", "list", (tmp / "out" / "self.tld").string()});
    EXPECT_NE(r.out.find("Entries: 2"), std::string::npos) << r.out;
}

TEST(ArchiveCli, FailuresExitOneWithTheirMessage) {
    TempDir tmp;
    writeFile(tmp / "not.tld", "this is not an archive, just text in a file");
    writeFile(tmp / "db" / "T.db", std::string(3000, 't'));
    ASSERT_EQ(
        runCli({"archive", "pack", (tmp / "db").string(), (tmp / "ok.tld").string()}).exitCode, 0);
    std::string bytes = readFile(tmp / "ok.tld");
    // Flips one bit five bytes from the end of a valid archive, so the signature still reads but
    // extraction fails with the checksum message expected below.
    bytes[bytes.size() - 5] ^= 0x40;
    writeFile(tmp / "bad.tld", bytes);

    struct Case {
        std::initializer_list<std::string> args;
        std::string message;
    } cases[] = {
        {{"archive", "list", (tmp / "not.tld").string()}, "Firma Erronea: el archivo"},
        {{"archive", "list", (tmp / "missing.tld").string()}, "file not found"},
        {{"archive", "extract", (tmp / "bad.tld").string(), (tmp / "o").string()},
         "CRC incorrecto"},
        {{"archive", "pack", (tmp / "nodir").string(), (tmp / "n.tld").string()},
         "directory not found"},
    };
    // Every case is a runtime failure, so each must exit with 1 and carry its own message on
    // stderr.
    for (const auto& c : cases) {
        const auto r = runCli(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Neither a failed list of a missing file nor a pack of a missing folder may leave a file at
    // the path it was given.
    EXPECT_FALSE(fs::exists(tmp / "missing.tld"));
    EXPECT_FALSE(fs::exists(tmp / "n.tld"));
    // A missing argument is a usage error, which exits with 2 rather than 1.
    EXPECT_EQ(runCli({"archive", "list"}).exitCode, 2);
}

TEST(ArchiveCli, PackThatCannotFinishKeepsTheOldArchive) {
    TempDir tmp;
    writeFile(tmp / "db" / "T.db", std::string(3000, 't'));
    const fs::path target = tmp / "x.tld";
    ASSERT_EQ(runCli({"archive", "pack", (tmp / "db").string(), target.string()}).exitCode, 0);
    const std::string before = readFile(target);
    // Adding a file means a successful repack would change the archive, so an unchanged target
    // proves the failing pack was discarded.
    writeFile(tmp / "db" / "U.db", std::string(3000, 'u'));

    struct Case {
        const char* what;
        std::optional<vertek::test::FileCall> failing;
        std::optional<std::uint64_t> byteLimit;
        std::string message;
    } cases[] = {
        {"full disk", std::nullopt, 200, "Error de escritura en " + target.string() + ".~"},
        // A solid archive is itself repacked beside its file when it is closed, so these
        // fail first inside the archive component, in its words.
        {"flush", vertek::test::FileCall::Sync, std::nullopt,
         "Error de escritura en " + target.string() + ".~"},
        {"rename", vertek::test::FileCall::Replace, std::nullopt,
         "No puedo renombrar el archivo \"" + target.string() + ".~"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new Scope in each iteration, so the failure set for one case does not carry into the
        // next.
        vertek::test::FailingFileLayer::Scope failing;
        // Each case sets one fault: a failing call (flush or rename) or a byte limit that acts as
        // a full disk.
        if (c.failing) failing.layer.failOn(*c.failing);
        if (c.byteLimit) failing.layer.failAfterBytes(*c.byteLimit);
        const auto r = runCli({"archive", "pack", (tmp / "db").string(), target.string()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(readFile(target), before);
        // Exactly two entries, db and x.tld, remain, so no ".~" file next to the target survives
        // the failure.
        EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 2);
    }
}

TEST(ArchiveCli, ListAndExtractOnlyReadTheFile) {
    using vertek::test::FailingFileLayer;
    using vertek::test::FileCall;
    TempDir tmp;
    writeFile(tmp / "db" / "DB.def", "[General]\n");
    ASSERT_EQ(runCli({"archive", "pack", (tmp / "db").string(), (tmp / "x.tld").string()}).exitCode,
              0);
    const std::string before = readFile(tmp / "x.tld");
    // Here every recorded call other than Close counts as a write.
    auto isWrite = [](const FailingFileLayer::Call& c) { return c.call != FileCall::Close; };
    {
        // The listing still unpacks a solid archive into the temporary folder, but never
        // opens the archive itself for writing.
        FailingFileLayer::Scope recording;
        EXPECT_EQ(runCli({"archive", "list", (tmp / "x.tld").string()}).exitCode, 0);
        for (const auto& call : recording.layer.calls()) {
            if (isWrite(call)) {
                // List may write its unpacked copy elsewhere, but no write call may name the
                // archive.
                EXPECT_NE(call.path, tmp / "x.tld");
            }
        }
    }
    {
        // Extracting writes its files and nothing else.
        FailingFileLayer::Scope recording;
        EXPECT_EQ(runCli({"archive", "extract", (tmp / "x.tld").string(), (tmp / "out").string()})
                      .exitCode,
                  0);
        for (const auto& call : recording.layer.calls()) {
            if (isWrite(call)) {
                // The only file extract may write is the one entry it unpacks.
                EXPECT_EQ(call.path, tmp / "out" / "DB.def");
            }
        }
    }
    EXPECT_EQ(readFile(tmp / "out" / "DB.def"), "[General]\n");
    EXPECT_EQ(readFile(tmp / "x.tld"), before);
}
