/*
 * Tests SaveBytesAtomically and SaveFileAtomically, which write new contents to a temporary file
 * beside the target and then replace the target with it. A FailingFileLayer scope records each
 * file call, which lets the tests check the order: write, sync, replace, then sync of the folder.
 * The scope can also make a chosen call fail, or fail writes past a byte count. After any failure
 * the old target must stay intact, the temporary file must be gone, and a FileError must name the
 * right path. Permissions and non-ASCII names must also survive a save.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "platform/DurableSave.h"
#include "platform/FileLayer.h"
#include "support/FailingFileLayer.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace vertek::platform {
namespace {

namespace fs = std::filesystem;
using test::FailingFileLayer;
using test::FileCall;
using test::readFile;
using test::writeFile;

// Sorted UTF-8 names of a folder's entries. The tests use this to prove that no temporary file is
// left beside the target.
std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(PathToUtf8(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DurableSave, ReplacesTheTargetKeepingItsPermissionsAndLeavesNothingBeside) {
    test::TempDir dir;
    const auto target = dir / "base.tld";
    writeFile(target, "old");
    // An unusual mode (owner read-write, group read), so the check below shows the replacement
    // kept the target's mode rather than a default.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    SaveBytesAtomically(target, "new contents");
    EXPECT_EQ(readFile(target), "new contents");
#ifndef _WIN32  // Windows keeps no group permissions
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
    // Only the target remains, because the temporary file was renamed onto it.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"base.tld"});

    // A target that does not exist yet is created.
    SaveBytesAtomically(dir / "fresh.def", "x");
    EXPECT_EQ(readFile(dir / "fresh.def"), "x");
}

TEST(DurableSave, FlushesTheNewFileBeforeTheRenameAndTheFolderAfterIt) {
    test::TempDir dir;
    const auto target = dir / "p.ini";
    FailingFileLayer::Scope scope;
    SaveBytesAtomically(target, "abc");

    const auto calls = scope.layer.calls();
    // Position of the first recorded call of that kind, or -1 if no such call was made.
    auto at = [&](FileCall call) {
        const auto it = std::find_if(calls.begin(), calls.end(),
                                     [call](const auto& c) { return c.call == call; });
        return it == calls.end() ? -1 : static_cast<int>(it - calls.begin());
    };
    ASSERT_GE(at(FileCall::Write), 0);
    ASSERT_GE(at(FileCall::Sync), 0);
    EXPECT_LT(at(FileCall::Write), at(FileCall::Sync));
    // The sync before the replace puts the new bytes on disk. The folder sync after it makes the
    // rename itself durable.
    EXPECT_LT(at(FileCall::Sync), at(FileCall::Replace));
    EXPECT_LT(at(FileCall::Replace), at(FileCall::SyncDirectory));
    EXPECT_EQ(calls[at(FileCall::Replace)].path, target);
    // The folder that is synced is the target's parent.
    EXPECT_EQ(calls[at(FileCall::SyncDirectory)].path, dir.path());
    EXPECT_EQ(scope.layer.count(FileCall::Replace), 1u);
}

TEST(DurableSave, AnyFailureBeforeTheRenameKeepsTheOldFileAndRemovesTheNewOne) {
    struct Case {
        const char* what;
        std::optional<FileCall> failing;
        std::optional<std::uint64_t> byteLimit;
        std::string message;  // after the target's path
    };
    // A byte limit of 100 fails partway through the 1000-byte write, and a limit of 0 fails the
    // first write; both report no space. The other two cases fail the chosen call with an
    // input/output error.
    const Case cases[] = {
        {"full disk", std::nullopt, 100, ": No space left on device."},
        {"nothing written", std::nullopt, 0, ": No space left on device."},
        {"flush", FileCall::Sync, std::nullopt, " to disk: Input/output error."},
        {"rename", FileCall::Replace, std::nullopt, ": Input/output error."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const auto target = dir / "base.tld";
        const std::string original(300, 'o');
        writeFile(target, original);

        FailingFileLayer::Scope scope;
        if (c.failing) scope.layer.failOn(*c.failing);
        if (c.byteLimit) scope.layer.failAfterBytes(*c.byteLimit);
        try {
            SaveBytesAtomically(target, std::string(1000, 'n'));
            ADD_FAILURE() << "the save must fail";
        } catch (const FileError& e) {
            const std::string message = e.what();
            // A failed replace names the target. A failed write or flush names the temporary file,
            // which is the target's name followed by ".~", then a part left unchecked, then
            // ".tmp".
            if (c.failing == FileCall::Replace) {
                // The rename names the target ...
                EXPECT_EQ(message, "Cannot replace file " + PathToUtf8(target) + c.message);
            } else {
                // ... a write or flush the new file beside it.
                const std::string prefix = "Cannot write file " + PathToUtf8(target) + ".~";
                EXPECT_TRUE(message.starts_with(prefix)) << message;
                EXPECT_TRUE(message.ends_with(".tmp" + c.message)) << message;
            }
        }
        // After every failure the 300-byte original is unchanged and is the only entry in the
        // folder.
        EXPECT_EQ(readFile(target), original);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"base.tld"});
    }
}

TEST(DurableSave, WritersOwnErrorPassesThroughAndTheTargetStays) {
    test::TempDir dir;
    const auto target = dir / "t.db";
    writeFile(target, "kept");
    struct WriterFailed : Error {
        WriterFailed() : Error("the writer gave up") {}
    };
    // The writer receives the temporary path. Its own exception must come out as the same type,
    // and the partial file it wrote must not remain.
    EXPECT_THROW(SaveFileAtomically(target,
                                    [](const fs::path& temp) {
                                        WriteFileBytes(temp, "partial");
                                        throw WriterFailed();
                                    }),
                 WriterFailed);
    EXPECT_EQ(readFile(target), "kept");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"t.db"});
}

TEST(DurableSave, RefusesReadOnlyTargetsAndMissingFolders) {
    test::TempDir dir;
    const auto readOnly = dir / "ro.tld";
    writeFile(readOnly, "protected");
    // Owner read only, so the save must refuse this target rather than replace it. Full rights are
    // restored at the end, after the content check.
    fs::permissions(readOnly, fs::perms::owner_read);
    // The parent folder does not exist, so creating the temporary file fails.
    const auto missing = dir / "no such folder" / "x.tld";
    const std::pair<fs::path, std::string> cases[] = {
        {readOnly, "Cannot replace file " + PathToUtf8(readOnly) + ": the file is read-only."},
        {missing, "Cannot create file " + PathToUtf8(missing) + ": No such file or directory."},
    };
    for (const auto& [target, message] : cases) {
        try {
            SaveBytesAtomically(target, "x");
            ADD_FAILURE() << "the save must fail: " << target;
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    EXPECT_EQ(readFile(readOnly), "protected");
    fs::permissions(readOnly, fs::perms::owner_all);
}

TEST(DurableSave, NonAsciiNamesSurvive) {
    test::TempDir dir;
    const std::string name = "Ración ñandú – ÄÖ.tld";
    // The path is built from UTF-8, and the folder listing must give back exactly the same UTF-8
    // name, including the dash and the accented letters.
    const auto target = dir.path() / PathFromUtf8(name);
    SaveBytesAtomically(target, "ok");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{name});
    EXPECT_EQ(PathToUtf8(target.filename()), name);
    EXPECT_EQ(readFile(target), "ok");
}

}  // namespace
}  // namespace vertek::platform
