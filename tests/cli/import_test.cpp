// vertek import rak|quarmel and vertek update, run in-process: target names, exit codes,
// messages, and what is (not) written.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/AppTestUtil.h"
#include "cli/CliTestUtil.h"
#include "support/QuarmelWriter.h"
#include "support/RakWriter.h"

namespace vertek::test {
namespace {

namespace fs = std::filesystem;

// The stdout text of a successful import or update run without -q or --quiet; tests compare the
// whole output with it, so one run prints it once, however many sources it has.
const std::string kImportado = "Archivo importado correctamente.\n";

// Each helper lays its file out in the fixture's files() folder and returns the path it was given,
// so a test can create a source and bind its path in one expression.
class ImportCli : public AppTest {
protected:
    // Parent folders are created first, so a source can go into a fresh subfolder such as d1 or
    // d2; the content is always SampleRak, so every import of it should succeed.
    fs::path rak(const fs::path& p) {
        fs::create_directories(p.parent_path());
        WriteRak(SampleRak()).Save(p);
        return p;
    }
    // Without copy options, fs::copy of a directory copies only its direct entries and throws if a
    // file already exists at the destination, so a second copy onto the same path needs the
    // earlier tree removed first, as QuarmelFeedFile does each round.
    fs::path quarmel(const fs::path& p) {
        fs::copy(fs::path(VERTEK_SOURCE_DIR) / "examples" / "quarmel", p);
        return p;
    }
    std::string s(const fs::path& p) { return p.string(); }
};

// Each case pairs arguments with the one file they must create: "lecheria.rak" gives
// "lecheria.TLK", or "lecheria.TLD" with --kind tld; "a.b.rak" gives "a.b.TLK", so only the last
// extension is replaced; an -o directory receives the derived name, an -o file path such as
// "mio.tlk" is used as written, and a trailing slash on the Quarmel directory still puts
// "QUARMEL.TLK" or "QUARMEL.TLD" beside it.
TEST_F(ImportCli, TargetNames) {
    rak(files() / "lecheria.rak");
    rak(files() / "a.b.rak");
    quarmel(files() / "QUARMEL");
    fs::create_directories(files() / "out");
    struct Case {
        std::vector<std::string> args;
        fs::path created;
    } cases[] = {
        {{"import", "rak", s(files() / "lecheria.rak")}, files() / "lecheria.TLK"},
        {{"import", "rak", s(files() / "lecheria.rak"), "--kind", "tld"}, files() / "lecheria.TLD"},
        {{"import", "rak", s(files() / "a.b.rak")}, files() / "a.b.TLK"},
        {{"import", "rak", s(files() / "lecheria.rak"), "-o", s(files() / "out")},
         files() / "out" / "lecheria.TLK"},
        {{"import", "rak", s(files() / "lecheria.rak"), "-o", s(files() / "out" / "mio.tlk")},
         files() / "out" / "mio.tlk"},
        {{"import", "quarmel", s(files() / "QUARMEL")}, files() / "QUARMEL.TLK"},
        {{"import", "quarmel", s(files() / "QUARMEL") + "/", "--kind", "tld"},
         files() / "QUARMEL.TLD"},
        {{"import", "quarmel", s(files() / "QUARMEL") + "/", "-o", s(files() / "out"), "--kind",
          "tld"},
         files() / "out" / "QUARMEL.TLD"},
    };
    // Each target is removed after its case, so the next case writes a new file instead of
    // replacing one, and no backup ever appears in the final listings.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.created.string());
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, kImportado);
        EXPECT_EQ(r.err, "");  // no progress bar when stderr is not a terminal
        EXPECT_TRUE(fs::is_regular_file(c.created));
        fs::remove(c.created);
    }
    // After all cases only the sources and the empty out folder remain, so no case left a backup
    // or other extra file.
    EXPECT_EQ(listing(files()),
              (std::vector<std::string>{"QUARMEL", "a.b.rak", "lecheria.rak", "out"}));
    EXPECT_EQ(listing(files() / "out"), std::vector<std::string>{});
    expectNothingLeft();
}

// Several sources in one run: first beside their sources with -q, then all into one -o directory,
// then the argument checks that must refuse a run before it writes anything.
TEST_F(ImportCli, SeveralFiles) {
    const fs::path a = rak(files() / "d1" / "a.rak"), b = rak(files() / "d2" / "b.rak"),
                   c = rak(files() / "d1" / "c.rak");
    fs::create_directories(files() / "out");

    // Without -o each container goes beside its source.
    CliResult r = runCli({"import", "rak", s(a), s(b), s(c), "-q"});
    // With -q a successful run prints nothing on stdout.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    for (const fs::path& t :
         {files() / "d1" / "a.TLK", files() / "d2" / "b.TLK", files() / "d1" / "c.TLK"})
        EXPECT_TRUE(fs::is_regular_file(t)) << t;

    // a and c both live in d1, but their names differ, so all three can share one output
    // directory.
    r = runCli({"import", "rak", s(a), s(b), s(c), "-o", s(files() / "out"), "--kind", "tld"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kImportado);
    // New targets: no backup is made where there was no previous file.
    EXPECT_EQ(listing(files() / "out"), (std::vector<std::string>{"a.TLD", "b.TLD", "c.TLD"}));

    // -o must name an existing directory; a missing source is found before anything starts.
    const auto before = listing(files() / "d1");
    // With several sources, an -o that names an existing file rather than a directory is a usage
    // error, exit 2.
    r = runCli({"import", "rak", s(a), s(c), "-o", s(files() / "out" / "a.TLD")});
    EXPECT_EQ(r.exitCode, 2);
    // A missing -o directory is also exit 2, and the run does not create it, as checked further
    // down.
    r = runCli({"import", "rak", s(a), s(c), "-o", s(files() / "nodir")});
    EXPECT_EQ(r.exitCode, 2);
    // Two sources of one name would make one container replace the other.
    const fs::path a2 = rak(files() / "d2" / "a.rak");
    // d1/a.rak and d2/a.rak would both become out/a.TLK, so the run is refused with exit 2.
    r = runCli({"import", "rak", s(a), s(a2), "-o", s(files() / "out")});
    EXPECT_EQ(r.exitCode, 2);
    // The same file spelt through ".." also counts as a duplicate, so the check sees through
    // differently written paths to the file itself.
    r = runCli({"import", "rak", s(a), s(files() / "d1" / ".." / "d1" / "a.rak")});
    EXPECT_EQ(r.exitCode, 2);
    fs::remove(a2);
    EXPECT_FALSE(fs::exists(files() / "nodir"));
    // c.TLK is removed so the next run shows whether c was imported.
    fs::remove(files() / "d1" / "c.TLK");
    // The missing source sits between two valid ones; exit 1 with the validation message and no
    // new c.TLK show that every source is checked before the first import starts.
    r = runCli({"import", "rak", s(a), s(files() / "missing.rak"), s(c)});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "vertek: Se necesita un archivo .RAK\n");
    EXPECT_FALSE(fs::exists(files() / "d1" / "c.TLK"));
    expectNothingLeft();
}

// Each case is a usage error: no kind, no source, the unknown kind "mdb", --kind without a value
// or with "zip", two Quarmel directories, and update with no file or two files. All must exit 2
// and write nothing besides the one source.
TEST_F(ImportCli, UsageErrorsExitTwo) {
    const fs::path x = rak(files() / "x.rak");
    const std::vector<std::vector<std::string>> cases = {
        {"import"},
        {"import", "rak"},
        {"import", "quarmel"},
        {"import", "mdb", s(x)},
        {"import", "rak", s(x), "--kind"},
        {"import", "rak", s(x), "--kind", "zip"},
        {"import", "quarmel", s(files()), s(files())},
        {"update"},
        {"update", s(x), s(x)},
    };
    for (const auto& args : cases) {
        const CliResult r = runCli(args);
        // The trace shows the argument count and the last argument, which tell the cases apart.
        EXPECT_EQ(r.exitCode, 2) << args.size() << " " << args.back();
    }
    EXPECT_EQ(listing(files()), std::vector<std::string>{"x.rak"});
}

// A source that does not exist fails the source check with exit 1, its message on stderr and
// nothing on stdout; an -o target named in the arguments is not created either.
TEST_F(ImportCli, MissingSourcesGiveTheValidationMessage) {
    const struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"import", "rak", s(files() / "no.rak")}, "Se necesita un archivo .RAK"},
        {{"import", "rak", s(files() / "no.rak"), "--kind", "tld", "-o", s(files() / "t.tld")},
         "Se necesita un archivo .RAK"},
        {{"import", "quarmel", s(files() / "noq")}, "Se necesita un directorio Quarmel."},
        {{"update", s(files() / "no.tld")}, "Se necesita un archivo .TLK"},
        {{"update", s(files() / "no.tld"), "-o", s(files() / "t.tld")},
         "Se necesita un archivo .TLK"},
    };
    for (const auto& c : cases) {
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "vertek: " + c.message + "\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(listing(files()), std::vector<std::string>{});
    expectNothingLeft();
}

// A RAK file the reader rejects, imported onto an existing target: exit 1, and the target keeps
// its bytes.
TEST_F(ImportCli, AReaderErrorExitsOneAndKeepsAnExistingTarget) {
    const fs::path target = files() / "t.TLK";
    writeFile(target, "whatever the user had");
    RakImage bad = WriteRak(SampleRak());
    // SetTag changes one tag of the written image before it is saved; the value is one the reader
    // refuses, as the exit code below shows.
    bad.SetTag("Insumo", 1, 0x7777).Save(files() / "bad.rak");
    const CliResult r = runCli({"import", "rak", s(files() / "bad.rak"), "-o", s(target)});
    EXPECT_EQ(r.exitCode, 1);
    // rfind(..., 0) == 0 is a prefix test: the message must start with the fixed text, while the
    // detail after the dash is left free.
    EXPECT_EQ(r.err.rfind("vertek: Error al leer archivo RAK - ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(target), "whatever the user had");
    // No t.bkp appears, so a failed read makes no backup of the existing target.
    EXPECT_EQ(listing(files()), (std::vector<std::string>{"bad.rak", "t.TLK"}));
    expectNothingLeft();
}

// A Quarmel directory without FEED.DAT (in any letter case) imports as a success holding its
// nutrients only, and says so on stderr; a FEED.DAT too large to read ends the import.
TEST_F(ImportCli, QuarmelFeedFile) {
    // Expected on stderr whenever FEED.DAT is missing, even with -q, as the "none, quiet" case
    // shows.
    const std::string sinInsumos =
        "vertek: El directorio no tiene FEED.DAT: se importaron los nutrientes, sin insumos.\n";
    const struct Case {
        const char* what;
        std::function<void(const fs::path&)> setup;
        bool quiet;
        int exitCode;
        std::string err;  // "<dir>/" stands for the directory and the system's separator
    } cases[] = {
        {"FEED.DAT", [](const fs::path&) {}, false, 0, ""},
        {"feed.dat", [](const fs::path& d) { fs::rename(d / "FEED.DAT", d / "feed.dat"); }, false,
         0, ""},
        {"none", [](const fs::path& d) { fs::remove(d / "FEED.DAT"); }, false, 0, sinInsumos},
        {"none, quiet", [](const fs::path& d) { fs::remove(d / "FEED.DAT"); }, true, 0, sinInsumos},
        {"a folder FEED.DAT",
         [](const fs::path& d) {
             // A folder under the name FEED.DAT is not taken as a missing file: opening it fails
             // and the import ends with exit 1.
             fs::remove(d / "FEED.DAT");
             fs::create_directory(d / "FEED.DAT");
         },
         false, 1, "vertek: Cannot open file \"<dir>/FEED.DAT\". Is a directory\n"},
        {"none, no NUTRIENT.DAT",
         [](const fs::path& d) {
             // With NUTRIENT.DAT gone as well, the import fails on it, although a missing FEED.DAT
             // alone would be accepted.
             fs::remove(d / "FEED.DAT");
             fs::remove(d / "NUTRIENT.DAT");
         },
         false, 1, "vertek: Cannot open file \"<dir>/NUTRIENT.DAT\". No such file or directory\n"},
        {"too large", [](const fs::path& d) { OversizeFeedFile(d); }, false, 1,
         "vertek: El archivo FEED.DAT \"<dir>/FEED.DAT\" es demasiado grande: tiene 4.194.304 "
         "bytes y se admiten como máximo 4.194.303.\n"},
    };
    // Each case starts from a fresh copy of the example directory, altered only by its setup.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = quarmel(files() / "Q");
        c.setup(dir);
        std::vector<std::string> args{"import", "quarmel", s(dir)};
        if (c.quiet) args.push_back("-q");
        const CliResult r = runCli(args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        std::string err = c.err;
        // Only the first "<dir>/" is replaced, 6 being its length; s(dir / "") gives the directory
        // with a trailing separator, so on POSIX "<dir>/FEED.DAT" becomes ".../Q/FEED.DAT".
        if (const auto at = err.find("<dir>/"); at != std::string::npos)
            err.replace(at, 6, s(dir / ""));
        EXPECT_EQ(r.err, err);
        // stdout holds the success line only for a successful run without -q.
        EXPECT_EQ(r.out, c.exitCode == 0 && !c.quiet ? kImportado : "");
        // Q.TLK exists exactly when the run exits 0, so a failed import leaves no target.
        EXPECT_EQ(fs::exists(files() / "Q.TLK"), c.exitCode == 0);
        // Both are removed so the next quarmel() copy does not throw on existing files.
        fs::remove_all(dir);
        fs::remove(files() / "Q.TLK");
    }
    expectNothingLeft();
}

// The source's name is the one the import would derive for it, "datos" plus ".TLK", so the run is
// refused with exit 1 and the source keeps its bytes.
TEST_F(ImportCli, ASourceIsNeverItsOwnTarget) {
    const fs::path source = rak(files() / "datos.TLK");  // a RAK file under a container's name
    const std::string bytes = readFile(source);
    const CliResult r = runCli({"import", "rak", s(source)});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "vertek: El archivo de destino es el mismo archivo de origen: " + s(source) + "\n");
    EXPECT_EQ(readFile(source), bytes);
    EXPECT_EQ(listing(files()), std::vector<std::string>{"datos.TLK"});
    expectNothingLeft();
}

TEST_F(ImportCli, Update) {
    // Already current: exit 8, nothing written.
    makeContainer(files() / "cur.TLK", defText("1110.03"));
    const std::string current = readFile(files() / "cur.TLK");
    // On exit 8 the -o target other.TLK is not created either.
    CliResult r = runCli({"update", s(files() / "cur.TLK"), "-o", s(files() / "other.TLK")});
    EXPECT_EQ(r.exitCode, 8);
    EXPECT_EQ(r.err, "vertek: El archivo ya esta actualizado.\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(listing(files()), std::vector<std::string>{"cur.TLK"});
    EXPECT_EQ(readFile(files() / "cur.TLK"), current);

    // Without -o the file is upgraded in place, keeping the previous one as its .bkp.
    makeContainer(files() / "old.tld", defText("1110.01"));
    const std::string old = readFile(files() / "old.tld");
    // Without -o the backup takes the source's stem with .bkp: old.tld is kept as old.bkp.
    r = runCli({"update", s(files() / "old.tld")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kImportado);
    EXPECT_EQ(readFile(files() / "old.bkp"), old);
    // The upgraded container is extracted under tmp_ to read the version its DB.def now holds.
    extractContainer(files() / "old.tld", tmp_ / "x");
    EXPECT_NE(readFile(tmp_ / "x" / "DB.def").find("Ver=1110.03"), std::string::npos);
    // The upgraded file is now current, so a second update finds nothing to do.
    EXPECT_EQ(runCli({"update", s(files() / "old.tld")}).exitCode, 8);

    // With -o the source is never written; a directory receives the file's own name.
    makeContainer(files() / "src.TLK", defText(""));
    const std::string src = readFile(files() / "src.TLK");
    fs::create_directories(files() / "out");
    // -o names a directory, so the target is out/src.TLK; --quiet is the long form of -q.
    r = runCli({"update", s(files() / "src.TLK"), "-o", s(files() / "out"), "--quiet"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(files() / "src.TLK"), src);
    // The source is not replaced, so no backup is made of it.
    EXPECT_FALSE(fs::exists(files() / "src.bkp"));
    EXPECT_TRUE(fs::is_regular_file(files() / "out" / "src.TLK"));

    // A damaged container: its message, exit 1, the file byte-identical.
    std::string damaged = old;
    // One byte near the end is flipped by XOR with 0x11 in a copy of the older container, so the
    // refusal below comes from the damage and not from the file being current.
    damaged[damaged.size() - 30] ^= 0x11;
    writeFile(files() / "bad.TLK", damaged);
    r = runCli({"update", s(files() / "bad.TLK")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err, "");
    EXPECT_EQ(readFile(files() / "bad.TLK"), damaged);
    // A failed update makes no backup.
    EXPECT_FALSE(fs::exists(files() / "bad.bkp"));
    // One refused by its access flag, the same.
    makeContainer(files() / "locked.TLK", defText("1110.01", true, 9));
    const std::string locked = readFile(files() / "locked.TLK");
    // A container refused by its access flag is also left byte-identical, with exit 1 and a
    // message on stderr.
    r = runCli({"update", s(files() / "locked.TLK")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err, "");
    EXPECT_EQ(readFile(files() / "locked.TLK"), locked);
    expectNothingLeft();
}

}  // namespace
}  // namespace vertek::test
