// Saving and creating containers: the backup, an import onto an existing file, and failures at
// every step (a full disk, a failing flush, rename or removal, a vanished folder), after which
// the user's file must be as it was and the error must reach the caller.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdint>
#include <functional>

#include "container/ContainerTestUtil.h"
#include "platform/DurableSave.h"
#include "support/FailingFileLayer.h"
#include "support/FileSizeLimit.h"

namespace vertek::test {
namespace {

namespace fs = std::filesystem;
using container::Tdmtlk;

// Limits from nothing up to well past the size of a container's largest file, each `growth`
// times the one before.
std::vector<std::uint64_t> sizeLimits(double growth) {
    std::vector<std::uint64_t> limits{0, 1, 50, 200};
    for (double n = 512; n < 4 * 1024 * 1024; n *= growth)
        limits.push_back(static_cast<std::uint64_t>(n));
    return limits;
}

// Whether `step` raised vertek::Error while writes fail past `limit` bytes.
template <typename Step>
bool failsUnderLimit(std::uint64_t limit, Step step) {
    FileSizeLimit small(limit);
    try {
        step();
    } catch (const Error&) {
        return true;
    }
    return false;
}

// Runs `step` for every kind of call the failing layer can fail.
template <typename Step>
void forEachFailingCall(Step step) {
    for (FileCall call : {FileCall::Open, FileCall::Write, FileCall::Sync, FileCall::Replace,
                          FileCall::Remove, FileCall::SyncDirectory}) {
        SCOPED_TRACE(static_cast<int>(call));
        step(call);
    }
}

class Saving : public ContainerTest {
protected:
    // A container opened as the current database, its DB.def changed so a save differs.
    void openNew(Tdmtlk& dm) {
        dm.CreateDatabase(file);
        dm.KeepCreated();
        ASSERT_TRUE(dm.OpenDatabase(file));
        current().DBDef.Autor = "Fennox Vertek - ";
    }
    fs::path file = files() / "Base.tlk";
    fs::path bkp = files() / "Base.bkp";
    // The lock beside the file while a module holds it.
    std::string lock = "Base.tlk.~lock";
};

TEST_F(Saving, TwoSavesLeaveOneBackupOfTheStateBeforeTheSecond) {
    Tdmtlk dm(prompt);
    openNew(dm);
    const std::string created = readFile(file);
    dm.SaveDatabase();
    const std::string first = readFile(file);
    EXPECT_EQ(readFile(bkp), created);
    current().DBDef.Comentario = "second";
    dm.SaveDatabase();
    EXPECT_EQ(readFile(bkp), first);
    EXPECT_EQ(listing(files()), (std::vector<std::string>{"Base.bkp", "Base.tlk", lock}));
    EXPECT_EQ(dm.Stage, 0);
}

TEST_F(Saving, AfterTheFileWasDeletedNoBackupIsMade) {
    Tdmtlk dm(prompt);
    openNew(dm);
    fs::remove(file);
    dm.SaveDatabase();
    EXPECT_EQ(listing(files()), (std::vector<std::string>{"Base.tlk", lock}));
    Tdmtlk other(prompt);
    EXPECT_TRUE(other.OpenDatabase(file));
    EXPECT_EQ(current().DBDef.Autor, "Fennox Vertek - ");
}

TEST_F(Saving, AContainerNamedLikeItsBackupIsReplacedWithoutOne) {
    file = files() / "Base.bkp";
    Tdmtlk dm(prompt);
    openNew(dm);
    dm.SaveDatabase();
    EXPECT_EQ(listing(files()), (std::vector<std::string>{"Base.bkp", "Base.bkp.~lock"}));
}

TEST_F(Saving, WithoutADatabaseNothingIsWritten) {
    Tdmtlk dm(prompt);
    current().DBFileName = file;
    EXPECT_THROW(dm.SaveDatabase(), Error);
    EXPECT_EQ(listing(files()), std::vector<std::string>{});
}

// After a failed save the file and its backup are byte for byte what they were, no partial
// file is left beside them, and the database stays open for another try.
void expectUnchanged(const fs::path& folder, const std::map<std::string, std::string>& before) {
    std::map<std::string, std::string> after;
    for (const auto& name : listing(folder)) after[name] = readFile(folder / name);
    EXPECT_EQ(after.size(), before.size());
    std::string names;
    for (const auto& [name, bytes] : after) names += name + " ";
    EXPECT_TRUE(after == before) << "files changed: " << names;
}

std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& name : listing(folder)) files[name] = readFile(folder / name);
    return files;
}

TEST_F(Saving, AFullDiskAtAnyPointLeavesTheFileAndBackupAsTheyWere) {
    Tdmtlk dm(prompt);
    openNew(dm);
    dm.SaveDatabase();  // so that a backup exists too
    current().DBDef.Comentario = "next";
    auto before = contents(files());
    int failures = 0;
    for (std::uint64_t limit : sizeLimits(1.3)) {
        SCOPED_TRACE(limit);
        const bool failed = failsUnderLimit(limit, [&] { dm.SaveDatabase(); });
        if (!failed) {
            // The first limit that lets the save through: the backup is the previous file.
            EXPECT_EQ(readFile(bkp), before.at("Base.tlk"));
            break;
        }
        ++failures;
        expectUnchanged(files(), before);
    }
    EXPECT_GT(failures, 5);
    Tdmtlk other(prompt);
    EXPECT_TRUE(other.OpenDatabase(file));
    EXPECT_EQ(current().DBDef.Comentario, "next");
}

TEST_F(Saving, AFailingFlushRenameOrRemovalReachesTheCaller) {
    Tdmtlk dm(prompt);
    openNew(dm);
    dm.SaveDatabase();
    forEachFailingCall([&](FileCall call) {
        const auto before = contents(files());
        current().DBDef.Comentario = "try " + std::to_string(static_cast<int>(call));
        FailingFileLayer::Scope failing;
        failing.layer.failOn(call);
        bool failed = false;
        try {
            dm.SaveDatabase();
        } catch (const Error&) {
            failed = true;
        }
        // A save that does not use this call, or only to remove its temporary files quietly
        // or to flush the folder once the new file is in place, succeeds: the backup is then
        // the previous file.
        const bool quiet = failing.layer.count(call) == 0 || call == FileCall::SyncDirectory;
        if (!failed) {
            EXPECT_TRUE(quiet);
            EXPECT_EQ(readFile(bkp), before.at("Base.tlk"));
            return;
        }
        EXPECT_EQ(readFile(file), before.at("Base.tlk"));
        EXPECT_EQ(readFile(bkp), before.at("Base.bkp"));
        // Only a failing removal can leave the partial file behind.
        if (call != FileCall::Remove) expectUnchanged(files(), before);
    });
    Tdmtlk other(prompt);
    EXPECT_TRUE(other.OpenDatabase(file));
}

// A layer that notes, before each change of a name in the user's folder (a rename, a removal,
// a link), what the target and its backup hold: what a kill at that moment would leave.
class SnapshotLayer : public FailingFileLayer {
public:
    SnapshotLayer(fs::path target, fs::path backup)
        : target_(std::move(target)), backup_(std::move(backup)) {}
    void replace(const fs::path& from, const fs::path& to, std::error_code& ec) override {
        snapshot();
        FailingFileLayer::replace(from, to, ec);
    }
    void remove(const fs::path& path, std::error_code& ec) override {
        snapshot();
        FailingFileLayer::remove(path, ec);
    }
    void hardLink(const fs::path& existing, const fs::path& link, std::error_code& ec) override {
        snapshot();
        platform::systemFileLayer().hardLink(existing, link, ec);
    }
    std::vector<std::pair<std::string, std::string>> snapshots;  // target, backup ("" absent)

private:
    void snapshot() {
        const auto bytes = [](const fs::path& p) { return fs::exists(p) ? readFile(p) : ""; };
        snapshots.emplace_back(bytes(target_), bytes(backup_));
    }
    fs::path target_, backup_;
};

TEST_F(Saving, AKillAtAnyStepLeavesTheOldOrTheWholeNewFile) {
    Tdmtlk dm(prompt);
    openNew(dm);
    dm.SaveDatabase();  // a backup exists too
    const std::string old = readFile(file), oldBackup = readFile(bkp);
    current().DBDef.Comentario = "new";
    SnapshotLayer layer(file, bkp);
    {
        platform::ScopedFileLayer installed(layer);
        dm.SaveDatabase();
    }
    const std::string saved = readFile(file);
    ASSERT_NE(saved, old);
    EXPECT_EQ(readFile(bkp), old);
    EXPECT_GT(layer.snapshots.size(), 3u);
    for (const auto& [target, backup] : layer.snapshots) {
        EXPECT_TRUE(target == old || target == saved);
        // The previous backup is given up only once the new file is in place.
        EXPECT_TRUE(backup == oldBackup || (backup == old && target == saved));
    }
    EXPECT_EQ(layer.snapshots.back().first, saved);  // the last step only renames the backup
}

TEST_F(Saving, AVanishedFolderIsReportedAndNotRecreated) {
#ifdef _WIN32
    GTEST_SKIP() << "the open container's lock in the folder keeps Windows from removing it";
#endif
    const fs::path folder = files() / "sub";
    fs::create_directories(folder);
    file = folder / "Base.tlk";
    Tdmtlk dm(prompt);
    openNew(dm);
    fs::remove_all(folder);
    EXPECT_THROW(dm.SaveDatabase(), Error);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_THROW(dm.CreateDatabase(folder / "New.tlk"), Error);
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(Saving, AReadOnlyFolderIsReportedAndLeftAsItWas) {
#ifdef _WIN32
    GTEST_SKIP() << "a folder's rights are an access list on Windows, not mode bits";
#else
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
#endif
    Tdmtlk dm(prompt);
    openNew(dm);
    const auto before = contents(files());
    fs::permissions(files(), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_THROW(dm.SaveDatabase(), Error);
    fs::permissions(files(), fs::perms::owner_write, fs::perm_options::add);
    expectUnchanged(files(), before);
}

TEST_F(Saving, AReadOnlyFileIsNotReplacedAndRightsAreKept) {
    Tdmtlk dm(prompt);
    openNew(dm);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Those bits on POSIX; on Windows, where only the read-only attribute is the file's own,
    // what the system makes of them.
    const fs::perms rights = fs::status(file).permissions();
    dm.SaveDatabase();
    EXPECT_EQ(fs::status(file).permissions(), rights);

    fs::permissions(file, fs::perms::owner_read);
    const auto before = contents(files());
    EXPECT_THROW(dm.SaveDatabase(), Error);
    EXPECT_THROW(dm.CreateDatabase(file), Error);
    expectUnchanged(files(), before);
    fs::permissions(file, fs::perms::owner_all);
}

// ---- creating -------------------------------------------------------------------------------

using Creating = Saving;

TEST_F(Creating, ANewFileIsWrittenWholeOrNotAtAll) {
    const auto create = [&] {
        Tdmtlk dm(prompt);
        dm.CreateDatabase(file);
        dm.KeepCreated();
    };
    int failures = 0;
    for (std::uint64_t limit : sizeLimits(2.5)) {
        SCOPED_TRACE(limit);
        const bool failed = failsUnderLimit(limit, create);
        EXPECT_EQ(listing(root()), std::vector<std::string>{});
        if (!failed) break;
        ++failures;
        EXPECT_EQ(listing(files()), std::vector<std::string>{});
    }
    EXPECT_GT(failures, 5);
    EXPECT_TRUE(Tdmtlk(prompt).OpenDatabase(file));

    forEachFailingCall([&](FileCall call) {
        fs::remove(file);
        FailingFileLayer::Scope failing;
        failing.layer.failOn(call);
        bool failed = false;
        try {
            create();
        } catch (const Error&) {
            failed = true;
        }
        // The folder is flushed once the new file is in place; that failure is not the save's.
        EXPECT_EQ(failed, failing.layer.count(call) > 0 && call != FileCall::SyncDirectory);
        // Only a failing removal can leave the partial file behind.
        if (failed && call != FileCall::Remove) {
            EXPECT_EQ(listing(files()), std::vector<std::string>{});
        }
    });
}

TEST_F(Creating, AnExistingFileIsTouchedOnlyByTheFinalSave) {
    {
        Tdmtlk dm(prompt);
        openNew(dm);
        current().DBDef.Comentario = "the user's data";
        dm.SaveDatabase();
        fs::remove(bkp);
    }
    const std::string users = readFile(file);

    // A failed import: created and opened, never saved.
    {
        Tdmtlk dm(prompt);
        dm.CreateDatabase(file);
        EXPECT_EQ(readFile(file), users);
        ASSERT_TRUE(dm.OpenDatabase(file));
        EXPECT_EQ(current().DBFileName, file);
        EXPECT_EQ(current().DBDef.Comentario.substr(0, 10), "Creado por");
        dm.CloseDatabase();
    }
    EXPECT_EQ(listing(files()), std::vector<std::string>{"Base.tlk"});
    EXPECT_EQ(readFile(file), users);

    // The module goes away between the create and the open.
    {
        Tdmtlk dm(prompt);
        dm.CreateDatabase(file);
    }
    EXPECT_EQ(listing(files()), std::vector<std::string>{"Base.tlk"});

    // A save that fails part-way leaves the user's file, then one that succeeds replaces it.
    {
        Tdmtlk dm(prompt);
        dm.CreateDatabase(file);
        ASSERT_TRUE(dm.OpenDatabase(file));
        current().DBDef.Autor = "imported";
        {
            FailingFileLayer::Scope failing;
            failing.layer.failOn(FileCall::Sync);
            EXPECT_THROW(dm.SaveDatabase(), Error);
        }
        EXPECT_EQ(readFile(file), users);
        dm.SaveDatabase();
        dm.CloseDatabase();
    }
    EXPECT_EQ(listing(files()), (std::vector<std::string>{"Base.bkp", "Base.tlk"}));
    EXPECT_EQ(readFile(bkp), users);
    Tdmtlk reader(prompt);
    ASSERT_TRUE(reader.OpenDatabase(file));
    EXPECT_EQ(current().DBDef.Autor, "imported");
}

TEST_F(Creating, AFullDiskBesideAnExistingFileLeavesIt) {
    createContainer(file);
    const std::string users = readFile(file);
    {
        Tdmtlk dm(prompt);
        for (std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{2000}, std::uint64_t{20000}}) {
            FileSizeLimit small(limit);
            EXPECT_THROW(dm.CreateDatabase(file), Error);
        }
    }
    EXPECT_EQ(listing(files()), std::vector<std::string>{"Base.tlk"});
    EXPECT_EQ(readFile(file), users);
}

TEST_F(Creating, SomethingOtherThanAFileIsNotReplaced) {
    fs::create_directories(file);
    EXPECT_THROW(Tdmtlk(prompt).CreateDatabase(file), Error);
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(listing(files()), std::vector<std::string>{"Base.tlk"});
}

}  // namespace
}  // namespace vertek::test
