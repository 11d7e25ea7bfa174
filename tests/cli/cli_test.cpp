#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/CliTestUtil.h"
#include "container/Container.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

using vertek::test::runCli;

TEST(Cli, VersionPrintsAndSucceeds) {
    auto r = runCli({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("vertek"), std::string::npos);
}

TEST(Cli, UsageErrorsExitTwo) {
    EXPECT_EQ(runCli({}).exitCode, 2);
    EXPECT_EQ(runCli({"no-such-command"}).exitCode, 2);
}

TEST(Cli, ArgumentsStartingWithASlashArePaths) {
    const auto r = runCli({"info", "/no-such-folder/Base.tlk"});
    EXPECT_EQ(r.exitCode, 1) << r.err;  // not taken for an option: the file is missing
}

namespace vertek::test {
namespace {

namespace fs = std::filesystem;

// Output to a full disk. With `takeWrites` the writes are buffered and only the flush fails, as
// with a file whose buffer is written out at the end; otherwise every write fails. The system's
// reason (errno) is set only with `withReason`.
class FullDisk : public std::streambuf {
public:
    FullDisk(bool takeWrites, bool withReason) : takeWrites_(takeWrites), withReason_(withReason) {}
    std::size_t taken = 0;

protected:
    int_type overflow(int_type c) override {
        if (!takeWrites_) return fail();
        ++taken;
        return c;
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        if (!takeWrites_) {
            fail();
            return 0;
        }
        taken += static_cast<std::size_t>(n);
        return n;
    }
    int sync() override {
        if (taken == 0) return 0;  // nothing waiting: nothing to fail
        fail();
        return -1;
    }

private:
    int_type fail() {
        errno = withReason_ ? ENOSPC : 0;
        return traits_type::eof();
    }
    bool takeWrites_;
    bool withReason_;
};

CliResult runCliInto(std::streambuf& outBuf, const std::vector<std::string>& args) {
    std::vector<const char*> argv{"vertek"};
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostream out(&outBuf);
    std::ostringstream err;
    CliResult r;
    r.exitCode = cli::run(static_cast<int>(argv.size()), argv.data(), out, err);
    EXPECT_EQ(out.rdbuf(), &outBuf);  // the stream has its own buffer back
    r.err = err.str();
    return r;
}

class OutputCli : public ::testing::Test {
protected:
    void SetUp() override {
        workRootEnv_.emplace(container::kWorkRootVariable, (tmp / "Vazor").string());
        ASSERT_EQ(runCli({"new", tlk.string()}).exitCode, 0);
    }
    void TearDown() override { workRootEnv_.reset(); }

    TempDir tmp{"vertek-output-cli"};
    std::optional<ScopedEnv> workRootEnv_;
    fs::path tlk = tmp / "Base.tlk";
};

// Whatever a command prints, output that does not reach stdout makes it fail.
TEST_F(OutputCli, UnwrittenOutputFails) {
    const std::vector<std::vector<std::string>> commands = {
        {"info", tlk.string()},
        {"db", "dump", tlk.string(), "TN"},
        {"db", "dump", tlk.string(), "ti", "--format", "csv"},
        {"archive", "list", tlk.string()},
        {"inspect", (fs::path(VERTEK_SOURCE_DIR) / "examples" / "quarmel").string()},
        {"--version"},
        {"--help"},
    };
    for (const bool takeWrites : {false, true}) {
        for (const auto& args : commands) {
            SCOPED_TRACE(args.front() + (takeWrites ? " (the flush fails)" : " (writes fail)"));
            FullDisk disk(takeWrites, true);
            const CliResult r = runCliInto(disk, args);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, "vertek: No se puede escribir la salida: No space left on device\n");
        }
    }
    // Without a reason from the system the message stands alone.
    FullDisk quiet(false, false);
    EXPECT_EQ(runCliInto(quiet, {"info", tlk.string()}).err,
              "vertek: No se puede escribir la salida.\n");
}

TEST_F(OutputCli, FailuresKeepTheirOwnExitCodeAndMessage) {
    FullDisk disk(false, true);
    // Nothing is printed on stdout: only the command's own message.
    CliResult r = runCliInto(disk, {"info", (tmp / "nowhere").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.find("No se puede escribir"), std::string::npos) << r.err;
    r = runCliInto(disk, {"no-such-command"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.find("No se puede escribir"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vertek::test
