/*
 * Tests the file layer returned by fileLayer(). It covers positioned reads and writes, size,
 * truncate, modified time, sync and close; open modes that refuse existing files, links, folders
 * and FIFOs; the read-only attribute, replace and remove; UTF-8 path conversion; and private
 * folders. Failures are reported through a std::error_code argument, and open returns null when it
 * fails. It also checks that FailingFileLayer::Scope installs its layer as fileLayer(), cuts
 * writes at a byte limit, fails chosen calls, and puts the system layer back when the scope ends.
 */
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
// After <windows.h>, whose types it uses.
#include <aclapi.h>
#else
#include <sys/stat.h>
#endif

#include <fstream>
#include <iterator>

#include "platform/FileLayer.h"
#include "support/FailingFileLayer.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace vertek::platform {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

TEST(FileLayer, PositionedReadsAndWritesAndTheModifiedTime) {
    test::TempDir dir;
    std::error_code ec;
    auto f = fileLayer().open(dir / "f", OpenMode::CreateNoFollow, ec);
    ASSERT_TRUE(f) << ec.message();
    // Writing at offset 4 first leaves a 4-byte gap, which the next write fills, so the file reads
    // "12345678".
    EXPECT_TRUE(f->writeAll(4, "5678"));
    EXPECT_TRUE(f->writeAll(0, "1234"));
    EXPECT_EQ(f->size(ec), 8);
    char buf[8] = {};
    // Asking for 8 bytes at offset 6 of an 8-byte file returns the 2 that exist, with no error.
    // readExactly fails on the same range instead.
    EXPECT_EQ(f->readAt(6, buf, 8, ec), 2u);  // short only at the end of the file
    EXPECT_FALSE(ec);
    EXPECT_FALSE(f->readExactly(6, buf, 8));
    EXPECT_TRUE(f->readExactly(2, buf, 4));
    // Offsets 2 to 5 of "12345678".
    EXPECT_EQ(std::string(buf, 4), "3456");
    // The truncated size (3) and the modified time set here are read back through status after the
    // file is closed.
    f->truncate(3, ec);
    f->setModified(1'000'000'000, ec);
    EXPECT_FALSE(ec);
    f->sync(ec);
    f->close(ec);
    EXPECT_FALSE(ec);
    const auto s = fileLayer().status(dir / "f");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind, FileKind::Regular);
    EXPECT_EQ(s->size, 3);
    EXPECT_EQ(s->modified, 1'000'000'000);
    EXPECT_FALSE(s->readOnly);
}

TEST(FileLayer, OpenModesRefuseWhatTheyPromiseToRefuse) {
    test::TempDir dir;
    writeFile(dir / "file", "x");
    fs::create_directory(dir / "sub");
#ifdef _WIN32
    // Windows lets only privileged users make symbolic links, and has no FIFOs.
    std::error_code linked;
    fs::create_symlink(dir / "file", dir / "link", linked);
    if (linked) GTEST_SKIP() << "symbolic links cannot be made here: " << linked.message();
#else
    // A link to the file and a FIFO, the two things the no-follow and regular-only modes must
    // refuse.
    fs::create_symlink(dir / "file", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
#endif

    struct Case {
        const char* name;
        OpenMode mode;
        bool opens;
    };
    // CreateExclusive and CreateNew refuse an existing file. The NoFollow modes refuse a symbolic
    // link, while CreateTruncate follows it. ReadRegular refuses a folder and a FIFO.
    const Case cases[] = {
        {"file", OpenMode::CreateExclusive, false}, {"file", OpenMode::CreateNew, false},
        {"new1", OpenMode::CreateExclusive, true},  {"new2", OpenMode::CreateNew, true},
        {"link", OpenMode::CreateNoFollow, false},  {"link", OpenMode::ExistingNoFollow, false},
        {"link", OpenMode::CreateTruncate, true},   {"missing", OpenMode::ExistingNoFollow, false},
        {"missing", OpenMode::Read, false},         {"sub", OpenMode::ReadRegular, false},
        {"fifo", OpenMode::ReadRegular, false},  // and does not wait for a writer
        {"fifo", OpenMode::CreateNoFollow, false},  {"file", OpenMode::ReadRegular, true},
    };
    for (const auto& c : cases) {
#ifdef _WIN32
        if (std::string_view(c.name) == "fifo") continue;
#endif
        std::error_code ec;
        auto f = fileLayer().open(dir / c.name, c.mode, ec);
        EXPECT_EQ(f != nullptr, c.opens) << c.name << " " << static_cast<int>(c.mode);
        // ec must be set exactly when open returns null.
        EXPECT_EQ(static_cast<bool>(ec), !c.opens) << c.name;
    }
    const auto privateFile = fileLayer().status(dir / "new1");
    ASSERT_TRUE(privateFile);
#ifndef _WIN32  // Windows files carry no group or other rights
    // A file made with CreateExclusive gets no group read right.
    EXPECT_EQ(fs::status(dir / "new1").permissions() & fs::perms::group_read, fs::perms::none);
#endif
    // Passing false describes the link itself, reported as Other. Passing true follows the link to
    // the regular file.
    EXPECT_EQ(fileLayer().status(dir / "link", false)->kind, FileKind::Other);
    EXPECT_EQ(fileLayer().status(dir / "link", true)->kind, FileKind::Regular);
    EXPECT_EQ(fileLayer().status(dir / "sub")->kind, FileKind::Directory);
    EXPECT_FALSE(fileLayer().status(dir / "missing"));
}

TEST(FileLayer, ReadOnlyAttributeRenameAndRemove) {
    test::TempDir dir;
    writeFile(dir / "a", "A");
    writeFile(dir / "b", "B");
    std::error_code ec;
    fileLayer().setReadOnly(dir / "a", true, ec);
    EXPECT_TRUE(fileLayer().status(dir / "a")->readOnly);
    fileLayer().setReadOnly(dir / "a", false, ec);
    EXPECT_FALSE(fileLayer().status(dir / "a")->readOnly);

    // replace moves a onto the existing b, so b then holds "A" (size 1) and a is gone.
    fileLayer().replace(dir / "a", dir / "b", ec);
    EXPECT_FALSE(ec);
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_EQ(fileLayer().status(dir / "b")->size, 1);
    fileLayer().remove(dir / "b", ec);
    EXPECT_FALSE(ec);
    fileLayer().remove(dir / "b", ec);  // already gone: no error
    EXPECT_FALSE(ec);
    fileLayer().syncDirectory(dir.path(), ec);
    EXPECT_FALSE(ec);
    EXPECT_TRUE(fileLayer().canCreateIn(dir.path()));
    // No file can be created in a folder that does not exist.
    EXPECT_FALSE(fileLayer().canCreateIn(dir / "missing"));
}

TEST(FileLayer, UnicodePathsRoundTripThroughUtf8) {
    // The list includes a relative path with separators and the empty string.
    for (const char* text : {"plain.tld", "Ración ñandú.TLD", "dir/sub/Ä€.db", ""}) {
        EXPECT_EQ(PathToUtf8(PathFromUtf8(text)), text);
    }
    EXPECT_EQ(PathFromUtf8("a/Ración.tld").filename(), PathFromUtf8("Ración.tld"));
}

TEST(FailingFileLayer, FailsWritesAfterTheLimitAndChosenCallsAndRestoresTheSystemLayer) {
    test::TempDir dir;
    {
        test::FailingFileLayer::Scope scope;
        EXPECT_EQ(&fileLayer(), &scope.layer);
        scope.layer.failAfterBytes(5);
        std::error_code ec;
        auto f = fileLayer().open(dir / "f", OpenMode::CreateTruncate, ec);
        ASSERT_TRUE(f);
        // With a limit of 5, the 3-byte write fits. The next write is cut to 2 bytes and reports
        // no space, so the file ends with exactly 5 bytes.
        EXPECT_EQ(f->writeAt(0, "abc", 3, ec), 3u);
        EXPECT_FALSE(ec);
        EXPECT_EQ(f->writeAt(3, "defg", 4, ec), 2u);
        EXPECT_EQ(ec, std::errc::no_space_on_device);
        EXPECT_EQ(scope.layer.bytesWritten(), 5u);
        // failOn also applies to a file that was opened before it was called.
        scope.layer.failOn(test::FileCall::Sync);
        f->sync(ec);
        EXPECT_EQ(ec, std::errc::io_error);
        f->close(ec);
        EXPECT_EQ(fs::file_size(dir / "f"), 5u);
    }
    // Once the scope ends, fileLayer() is the system layer again.
    EXPECT_EQ(&fileLayer(), &systemFileLayer());
}

}  // namespace
}  // namespace vertek::platform

namespace vertek::test {
namespace {

// A private folder is the user's alone: mode 0700 on POSIX, on Windows an access list of the
// user and the system that inherits nothing from its parent.
TEST(FileLayer, APrivateFolderIsTheUsersAlone) {
    TempDir tmp("vertek-private");
    const std::filesystem::path dir = tmp.path() / "privada";
    std::error_code ec;
    // The folder must be usable by the current user, and on POSIX its mode must be exactly 0700.
    platform::fileLayer().createPrivateDirectory(dir, ec);
    ASSERT_FALSE(ec) << ec.message();
    writeFile(dir / "x", "usable");
    EXPECT_EQ(readFile(dir / "x"), "usable");
#ifdef _WIN32
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD got =
        ::GetNamedSecurityInfoW(dir.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &dacl, nullptr, &descriptor);
    if (got != ERROR_SUCCESS || !dacl) GTEST_SKIP() << "the access list cannot be read here";
    HANDLE token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    // The SID taken from this buffer points inside it, so it is used only while the buffer exists.
    unsigned char user[256];
    DWORD size = sizeof user;
    ASSERT_TRUE(::GetTokenInformation(token, TokenUser, user, size, &size));
    ::CloseHandle(token);
    const PSID userSid = reinterpret_cast<TOKEN_USER*>(user)->User.Sid;
    bool usersEntry = false;
    // Each entry is read as ACCESS_ALLOWED_ACE, whose SidStart begins the SID, and compared with
    // the current user's SID.
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (::GetAce(dacl, i, &ace) &&
            ::EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, userSid))
            usersEntry = true;
    }
    if (!usersEntry) {
        ::LocalFree(descriptor);
        // Some file systems (the emulator's among them) keep no access lists of their own.
        GTEST_SKIP() << "this file system does not keep the access list it was given";
    }
    // The user's and the system's entries, nothing inherited from the parent.
    EXPECT_EQ(dacl->AceCount, 2);
    ::LocalFree(descriptor);
#else
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // The 0777 mask drops the file-type bits so that only the permission bits are compared.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
}

}  // namespace
}  // namespace vertek::test
