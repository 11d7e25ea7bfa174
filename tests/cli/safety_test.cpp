// What import and update never do to the user's files, run in-process: replace an unrelated
// backup, make a backup where nothing existed, replace a link by a file, write into a source.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/AppTestUtil.h"
#include "archive/ArchiveFormat.h"
#include "archive/ArchiveTestUtil.h"
#include "archive/Archiver.h"
#include "cli/CliTestUtil.h"
#include "support/FailingFileLayer.h"
#include "support/FileSizeLimit.h"
#include "support/QuarmelWriter.h"
#include "support/RakWriter.h"

namespace vertek::test {
namespace {

namespace fs = std::filesystem;

// Fixture on top of AppTest that adds helpers to build a sample rak source, turn paths into
// command arguments and read a container's DB.def back as text.
class SafetyCli : public AppTest {
protected:
    // Creates the parent folders first, so a source can sit in a subfolder such as files()/in. It
    // returns the same path so a call can be used inline where an argument is needed.
    fs::path rak(const fs::path& p) {
        fs::create_directories(p.parent_path());
        WriteRak(SampleRak()).Save(p);
        return p;
    }
    // The expected error texts below are built with the same conversion, so paths in messages and
    // arguments match character for character.
    std::string s(const fs::path& p) { return p.string(); }
    // The DB.def of a container as text.
    std::string defOf(const fs::path& container) {
        // One fixed folder under tmp_ is emptied before each extraction, so a second call never
        // sees the DB.def of the container read before.
        const fs::path dir = tmp_ / "def";
        fs::remove_all(dir);
        extractContainer(container, dir);
        return readFile(dir / "DB.def");
    }
};

// Import into a new x.tlk must not treat the user's existing x.bkp as its own backup. The file
// must keep its text, and the listing must show that nothing else, such as a second backup or a
// temporary, was left beside the target.
TEST_F(SafetyCli, AFreshImportLeavesAnUnrelatedBackupAlone) {
    const fs::path source = rak(files() / "in" / "datos.rak");
    writeFile(files() / "x.bkp", "the user's own backup");
    const CliResult r = runCli({"import", "rak", s(source), "-o", s(files() / "x.tlk"), "-q"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(files() / "x.bkp"), "the user's own backup");
    // listing sorts the names, so the expected vector is written in sorted order.
    EXPECT_EQ(listing(files()), (std::vector<std::string>{"in", "x.bkp", "x.tlk"}));
    expectNothingLeft();
}

// Update through a symbolic link writes the new content and the backup beside the link's target in
// real/, while work/ keeps only the link. The old bytes in y.bkp and Ver=1110.03 in the rewritten
// DB.def show which file received each.
TEST_F(SafetyCli, ALinkedTargetUpdatesTheRealFileAndStaysALink) {
#ifdef _WIN32
    // GTEST_SKIP returns from the test body, so the link is never made there.
    GTEST_SKIP() << "making a link needs a privilege on Windows";
#endif
    fs::create_directories(files() / "real");
    fs::create_directories(files() / "work");
    makeContainer(files() / "real" / "y.tlk", defText("1110.01"));
    const std::string old = readFile(files() / "real" / "y.tlk");
    // The link and its target have different base names (x and y), so the backup's name shows
    // whether the update followed the link or worked on the link's own name.
    fs::create_symlink(files() / "real" / "y.tlk", files() / "work" / "x.tlk");
    const CliResult r = runCli({"update", s(files() / "work" / "x.tlk"), "-q"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(files() / "work" / "x.tlk"));
    EXPECT_EQ(listing(files() / "work"), std::vector<std::string>{"x.tlk"});
    EXPECT_EQ(listing(files() / "real"), (std::vector<std::string>{"y.bkp", "y.tlk"}));
    EXPECT_EQ(readFile(files() / "real" / "y.bkp"), old);
    EXPECT_NE(defOf(files() / "real" / "y.tlk").find("Ver=1110.03"), std::string::npos);
    expectNothingLeft();
}

// Update rewrites the container but must keep the permission bits and, when run by the superuser,
// the owning uid.
TEST_F(SafetyCli, AnUpdatedFileKeepsItsModeAndOwner) {
    const fs::path file = files() / "x.tlk";
    makeContainer(file, defText("1110.01"));
    // A specific mode is set here and read back on the next line, so the comparison after the
    // update checks exactly this set of bits.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Those bits on POSIX; on Windows what the system makes of them.
    const fs::perms rights = fs::status(file).permissions();
#ifndef _WIN32  // owners of this kind are POSIX's
    // Only the superuser can give a file to someone else.
    const bool root = ::geteuid() == 0;
    // A non-superuser chown to another uid would fail, so the owner half of the test runs only as
    // root.
    if (root) {
        // 65534 is simply a uid and gid other than root's 0. A rewrite that made a fresh file as
        // root would show 0 here instead.
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    }
#endif
    const CliResult r = runCli({"update", s(file), "-q"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The comparison is against what status reported before the update, not against the bits
    // requested, since Windows maps them in its own way.
    EXPECT_EQ(fs::status(file).permissions(), rights);
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
    }
#endif
    EXPECT_NE(defOf(file).find("Ver=1110.03"), std::string::npos);
}

// The target of an import or update must never be a file it reads. That covers a member of a
// quarmel folder, found by name in any letter case, and a file that would become the target's own
// backup.
TEST_F(SafetyCli, ATargetAmongTheSourcesFilesIsRefused) {
    const fs::path q = files() / "q";
    // The runs work on a copy of the example folder, so the files in the source tree are never
    // their input or target.
    fs::copy(fs::path(VERTEK_SOURCE_DIR) / "examples" / "quarmel", q);
    // Found in any letter case, refused the same. Through a third name, so that a change of
    // letter case alone also takes where names are compared without regard to it (Windows).
    fs::rename(q / "FEED.DAT", q / "feed.tmp");
    fs::rename(q / "feed.tmp", q / "feed.dat");
    const fs::path source = rak(files() / "datos.rak");
    makeContainer(files() / "w.bkp", defText("1110.01"));
    makeContainer(files() / "c.tlk", defText("1110.01"));
    struct Case {
        std::vector<std::string> args;
        fs::path kept;  // the source file that must stay as it was
        std::string message;
    };
    // The first three targets differ from the files on disk only in letter case: FEED.DAT against
    // feed.dat, and nlist1 against NLIST1. The last case is allowed because w.tlk does not exist
    // yet, so no backup named w.bkp is made.
    const std::vector<Case> cases = {
        {{"import", "quarmel", s(q), "-o", s(q / "FEED.DAT")},
         q / "feed.dat",
         "El archivo de destino es el mismo archivo de origen: " + s(q / "FEED.DAT")},
        {{"import", "quarmel", s(q), "-o", s(q / "NUTRIENT.DAT")},
         q / "NUTRIENT.DAT",
         "El archivo de destino es el mismo archivo de origen: " + s(q / "NUTRIENT.DAT")},
        {{"import", "quarmel", s(q), "-o", s(q / "nlist1")},
         q / "NLIST1",
         "El archivo de destino es el mismo archivo de origen: " + s(q / "nlist1")},
        // Beside its source is fine; a target whose backup would be the source is not.
        {{"import", "rak", s(source), "-o", s(files() / "datos.tlk")}, source, ""},
        {{"import", "rak", s(files() / "w.bkp"), "-o", s(files() / "w.tlk")},
         files() / "w.bkp",
         "La copia de seguridad de " + s(files() / "w.tlk") +
             " reemplazaría el archivo de origen " + s(files() / "w.bkp") + "."},
        {{"update", s(files() / "w.bkp")},
         files() / "w.bkp",
         "No se puede actualizar " + s(files() / "w.bkp") +
             " sobre sí mismo: su copia de seguridad tendría su mismo nombre."},
        {{"update", s(files() / "c.tlk"), "-o", s(files() / "w.tlk")}, files() / "w.bkp", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        // An empty kept path skips the before and after comparison.
        const std::string before = c.kept.empty() ? "" : readFile(c.kept);
        const CliResult r = runCli(c.args);
        if (c.message.empty()) {
            // Cases without a message only need not to be refused with code 1. Their kept file is
            // still compared below.
            EXPECT_NE(r.exitCode, 1) << r.err;
        } else {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, "vertek: " + c.message + "\n");
        }
        if (!c.kept.empty()) {
            EXPECT_EQ(readFile(c.kept), before);
        }
    }
    // Exactly the six copied names remain, with feed.dat still in lower case. No target, backup or
    // temporary was created inside the source folder.
    EXPECT_EQ(listing(q), (std::vector<std::string>{"ILIST1", "ILIST2", "NLIST1", "NLIST2",
                                                    "NUTRIENT.DAT", "feed.dat"}));
    expectNothingLeft();
}

// Each read command runs on both an empty solid archive and a full container. After every command
// the bytes and the modification time must be unchanged.
TEST_F(SafetyCli, ReadCommandsNeverWriteTheFileTheyRead) {
    // The bare header of a solid archive that holds nothing: reading it once rewrote it.
    const fs::path empty = files() / "empty.tlk";
    writeFile(empty, rawArchive({}, 1000000,
                                archive::afLastSegment | archive::afSolid | archive::afCompressed));
    const fs::path full = files() / "full.tlk";
    makeContainer(full, defText("1110.03"));
    for (const fs::path& file : {empty, full}) {
        SCOPED_TRACE(file.filename());
        const std::string bytes = readFile(file);
        const auto time = fs::last_write_time(file);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"info", s(file)},
              std::vector<std::string>{"db", "dump", s(file), "Nut.DB"},
              std::vector<std::string>{"archive", "list", s(file)},
              std::vector<std::string>{"archive", "extract", s(file), s(tmp_ / "out")}}) {
            // The exit code is not checked, since a command may fail on the empty archive. Only
            // the untouched file matters.
            runCli(args);
            EXPECT_EQ(readFile(file), bytes) << args[0];
            EXPECT_EQ(fs::last_write_time(file), time) << args[0];
        }
    }
    EXPECT_EQ(listing(files()), (std::vector<std::string>{"empty.tlk", "full.tlk"}));
    expectNothingLeft();
}

// The table unpacks to 256 million bytes while the file stays under 2 million and the run is
// capped at 8 million. A successful info therefore shows that only the description was unpacked.
TEST_F(SafetyCli, InfoExtractsTheDescriptionOnly) {
    // A small file whose database holds a huge table: reading its description must not
    // unpack the table, which no disk of this size could hold.
    const fs::path file = files() / "huge.tlk";
    writeZerosContainer(file, 256LL * 1000 * 1000, defText("1110.03"));
    ASSERT_LT(fs::file_size(file), 2u * 1000 * 1000);
    CliResult r;
    {
        // small lives only for the run, so the checks after the block are made without it.
        FileSizeLimit small(8 * 1000 * 1000);
        r = runCli({"info", s(file)});
    }
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Ver=1110.03"), std::string::npos) << r.out;
    expectNothingLeft();
}

// A disk that reports no free space at all.
class NoSpaceLayer : public FailingFileLayer {
public:
    // Every query reports zero bytes free, whatever the path.
    std::optional<std::uint64_t> freeSpace(const fs::path&) override { return 0; }
};

// With no free space, both update and info exit 1 with a message naming the working root and the
// container. The layer records no Write call at all.
TEST_F(SafetyCli, AnExtractionThatCannotFitIsRefusedBeforeWriting) {
    const fs::path file = files() / "x.tlk";
    makeContainer(file, defText("1110.01"));
    const std::string bytes = readFile(file);
    NoSpaceLayer layer;
    // installed is declared after layer and so is destroyed first, which keeps layer alive for as
    // long as it is installed.
    platform::ScopedFileLayer installed(layer);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"update", s(file)}, std::vector<std::string>{"info", s(file)}}) {
        SCOPED_TRACE(args[0]);
        const CliResult r = runCli(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(
            r.err.find("No hay espacio suficiente en " + s(root()) + " para abrir " + s(file)),
            std::string::npos)
            << r.err;
        EXPECT_EQ(layer.count(FileCall::Write), 0u);
    }
    EXPECT_EQ(readFile(file), bytes);
    EXPECT_EQ(listing(files()), std::vector<std::string>{"x.tlk"});
    expectNothingLeft();
}

// Import and update run under several file size limits. Each run that fails must exit 1 and name
// the user's file, never a temporary, the working root or the temp folder. It must also leave no
// target and keep old.tlk byte for byte.
TEST_F(SafetyCli, FailuresNameTheUsersFileAndNoTemporaryOne) {
    const fs::path source = files() / "in" / "datos.rak";
    fs::create_directories(source.parent_path());
    WriteRak(LargeRak(300)).Save(source);
    const fs::path target = files() / "x.tlk";
    makeContainer(files() / "old.tlk", defText("1110.01"));
    const std::string old = readFile(files() / "old.tlk");
    int failures = 0;
    // Four limits times two commands make eight runs. The final check needs at least five of them
    // to fail.
    for (std::uint64_t limit :
         {std::uint64_t{0}, std::uint64_t{3000}, std::uint64_t{30000}, std::uint64_t{100000}}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"import", "rak", s(source), "-o", s(target), "-q"},
              std::vector<std::string>{"update", s(files() / "old.tlk"), "-q"}}) {
            SCOPED_TRACE(args[0] + " under " + std::to_string(limit));
            CliResult r;
            {
                FileSizeLimit small(limit);
                r = runCli(args);
            }
            // A run that fits under its limit succeeds and is not checked further.
            if (r.exitCode == 0) continue;
            ++failures;
            EXPECT_EQ(r.exitCode, 1);
            // import is expected to name its -o target; update names the container it rewrites.
            const std::string user = args[0] == "update" ? s(files() / "old.tlk") : s(target);
            EXPECT_NE(r.err.find(user), std::string::npos) << r.err;
            // Appending an empty component gives the root and temp paths a trailing separator, so
            // any path inside them is caught.
            for (const std::string& hidden :
                 {std::string("~Archiv"), std::string(".tmp"), s(root() / ""), s(temp() / "")})
                EXPECT_EQ(r.err.find(hidden), std::string::npos) << r.err;
            // Checked after every failed run, including update ones, which are never given this
            // target.
            EXPECT_FALSE(fs::exists(target));
            EXPECT_EQ(readFile(files() / "old.tlk"), old);
            expectNothingLeft();
        }
    }
    EXPECT_GT(failures, 4);
}

}  // namespace
}  // namespace vertek::test
