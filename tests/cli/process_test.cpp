// The `vertek` command as separate processes: two at once on one working-folder name or one
// file, an interrupt in the middle, a kill at any moment, output into a full disk. Whatever
// happens, the user's files hold the old or the complete new data, and nothing of ours stays.

#include "support/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/AppTestUtil.h"
#include "cli/CliTestUtil.h"
#include "platform/FileLayer.h"
#include "support/RakWriter.h"

namespace vertek::test {
namespace {

namespace fs = std::filesystem;

// Feeds of a source whose import lasts long enough for a second process to start meanwhile.
// Programs run several times slower under the Windows test emulation, so fewer do there.
// Likewise the number of moments at which an update is killed.
#ifdef _WIN32
constexpr int kLargeFeeds = 6000;
constexpr int kKillSteps = 10;
#else
constexpr int kLargeFeeds = 20000;
constexpr int kKillSteps = 24;
#endif

class ProcessCli : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        fs::create_directories(outputs());
    }
    fs::path outputs() const { return tmp_.path() / "outputs"; }
    std::string s(const fs::path& p) { return platform::PathToUtf8(p); }

    std::unique_ptr<ChildProcess> vertek(const std::vector<std::string>& args,
                                         const fs::path& stdoutPath = {}) {
        return std::make_unique<ChildProcess>(
            VERTEK_EXE, args,
            std::map<std::string, std::string>{{"VERTEK_WORKROOT", s(root())},
                                               {"TMPDIR", s(temp())}},
            outputs(), stdoutPath);
    }

    // A RAK file of `feeds` feeds: large enough that its import takes a while.
    fs::path largeRak(const fs::path& p, int feeds) {
        fs::create_directories(p.parent_path());
        WriteRak(LargeRak(feeds)).Save(p);
        return p;
    }
    // A container of the large RAK file stamped with the older version 1110.01, so that an
    // update of it runs every step and writes it anew.
    fs::path olderContainer(const fs::path& p, int feeds) {
        const fs::path source = largeRak(tmp_ / "older" / "src.rak", feeds);
        EXPECT_EQ(runCli({"import", "rak", s(source), "-o", s(p), "-q"}).exitCode, 0);
        const fs::path dir = tmp_ / "older" / "dir";
        extractContainer(p, dir);
        std::string def = readFile(dir / "DB.def");
        def.replace(def.find("Ver=1110.03"), 11, "Ver=1110.01");
        writeFile(dir / "DB.def", def);
        fs::remove(p);
        packContainer(dir, p);
        fs::remove_all(tmp_ / "older");
        return p;
    }
    // Whether a working folder of an operation exists: the operation is under way.
    bool working() const {
        std::error_code ec;
        return fs::exists(root(), ec) && !fs::is_empty(root(), ec);
    }
    // The number of feeds in a container.
    int feedsIn(const fs::path& container) {
        const CliResult r = runCli({"db", "dump", s(container), "Ins.DB", "--format", "csv"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return static_cast<int>(std::count(r.out.begin(), r.out.end(), '\n')) - 1;
    }
};

TEST_F(ProcessCli, TwoImportsOfOneNameKeepTheirOwnData) {
    const fs::path big = largeRak(files() / "big.rak", kLargeFeeds);
    const fs::path small = files() / "small.rak";
    WriteRak(SampleRak()).Save(small);
    fs::create_directories(files() / "A");
    fs::create_directories(files() / "B");

    auto a = vertek({"import", "rak", s(big), "-o", s(files() / "A" / "x.tlk")});
    ASSERT_TRUE(waitUntil([&] { return working(); }));
    auto b = vertek({"import", "rak", s(small), "-o", s(files() / "B" / "x.tlk")});
    EXPECT_EQ(b->wait(), 0) << b->err();
    EXPECT_EQ(a->wait(), 0) << a->err();

    EXPECT_EQ(feedsIn(files() / "A" / "x.tlk"), kLargeFeeds);
    EXPECT_EQ(feedsIn(files() / "B" / "x.tlk"), SampleRak().Insumos.Count());
    // Only the database's own files are packed.
    const CliResult list = runCli({"archive", "list", s(files() / "B" / "x.tlk")});
    EXPECT_EQ(list.out.find(".tmp"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("~vertek"), std::string::npos) << list.out;
    EXPECT_EQ(listing(files() / "A"), std::vector<std::string>{"x.tlk"});
    EXPECT_EQ(listing(files() / "B"), std::vector<std::string>{"x.tlk"});
    expectNothingLeft();
}

TEST_F(ProcessCli, ASecondUpdateOfAFileInUseIsRefused) {
    const fs::path file = olderContainer(files() / "x.tlk", kLargeFeeds);
    const std::string original = readFile(file);
    auto first = vertek({"update", s(file), "-q"});
    ASSERT_TRUE(waitUntil([&] { return working(); }));
    auto second = vertek({"update", s(file)});
    EXPECT_EQ(second->wait(), 1);
    EXPECT_EQ(second->err(), "vertek: El archivo " + s(file) + " está en uso por otro proceso.\n");
    EXPECT_EQ(first->wait(), 0) << first->err();
    EXPECT_EQ(readFile(files() / "x.bkp"), original);
    EXPECT_EQ(listing(files()), (std::vector<std::string>{"x.bkp", "x.tlk"}));
    // Done, the file is current: a later update finds nothing to do.
    EXPECT_EQ(vertek({"update", s(file)})->wait(), 8);
    EXPECT_EQ(readFile(files() / "x.bkp"), original);
    expectNothingLeft();
}

TEST_F(ProcessCli, AnInterruptEndsTheOperationAndLeavesNothing) {
    const fs::path big = largeRak(files() / "big.rak", kLargeFeeds);
    const fs::path old = olderContainer(files() / "old.tlk", kLargeFeeds);
    writeFile(files() / "old.bkp", "the previous backup");
    const std::string oldBytes = readFile(old);
    const auto before = listing(files());
    // A Ctrl-C (130) or a request to end (143). On Windows that request is the console
    // closing, which cannot be aimed at one child: those cases are interrupted with Ctrl-C.
    struct Case {
        std::vector<std::string> args;
        bool terminate;
    };
    const Case cases[] = {
        {{"import", "rak", s(big), "-o", s(files() / "new.tlk")}, false},
        {{"import", "rak", s(big), "-o", s(old)}, true},
        {{"update", s(old)}, false},
        {{"update", s(old), "-o", s(files() / "other.tlk")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        auto child = vertek(c.args);
        ASSERT_TRUE(waitUntil([&] { return working(); }));
#ifdef _WIN32
        const int exitCode = 130;
        child->interrupt();
#else
        const int exitCode = c.terminate ? 143 : 130;
        if (c.terminate) {
            child->terminate();
        } else {
            child->interrupt();
        }
#endif
        EXPECT_EQ(child->wait(), exitCode) << child->err();
        EXPECT_NE(child->err().find("Operación cancelada."), std::string::npos) << child->err();
        EXPECT_EQ(listing(files()), before);
        EXPECT_EQ(readFile(old), oldBytes);
        EXPECT_EQ(readFile(files() / "old.bkp"), "the previous backup");
        expectNothingLeft();
    }
}

TEST_F(ProcessCli, KilledAtAnyMomentTheFileIsOldOrNewAndTheNextRunCleansUp) {
    const fs::path file = olderContainer(files() / "x.tlk", 3000);
    const std::string original = readFile(file);
    // How long an undisturbed update takes, to spread the kills over it.
    auto timed = vertek({"update", s(file), "-q"});
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(timed->wait(), 0) << timed->err();
    const auto span = std::chrono::steady_clock::now() - start;
    const std::string updated = readFile(file);
    int killed = 0;
    for (int step = 0; step <= kKillSteps; ++step) {
        SCOPED_TRACE(step);
        writeFile(file, original);
        fs::remove(files() / "x.bkp");
        auto child = vertek({"update", s(file), "-q"});
        // From the start to a little past the end of an undisturbed update.
        std::this_thread::sleep_for(span * step * 6 / (kKillSteps * 5));
        child->kill();
        if (child->wait() == ChildProcess::kKilled) ++killed;
        // The file under its name is the old one or a complete new one; so is the backup.
        const std::string now = readFile(file);
        EXPECT_TRUE(now == original || feedsIn(file) == 3000);
        if (fs::exists(files() / "x.bkp")) {
            EXPECT_EQ(readFile(files() / "x.bkp"), original);
        }
        // The next run finishes the job and clears what the killed one left.
        const int next = vertek({"update", s(file), "-q"})->wait();
        EXPECT_TRUE(next == 0 || next == 8) << next;
        EXPECT_EQ(feedsIn(file), 3000);
        EXPECT_EQ(listing(files()), (std::vector<std::string>{"x.bkp", "x.tlk"}));
        EXPECT_EQ(listing(root()), std::vector<std::string>{});
    }
    EXPECT_GT(killed, kKillSteps / 4);
    (void)updated;
}

TEST_F(ProcessCli, OutputIntoAFullDiskFails) {
#ifdef _WIN32
    // Windows has no device that is always full; under wine the host's is drive Z's.
    const fs::path full = "Z:/dev/full";
    if (!std::ifstream(full)) GTEST_SKIP() << "no full device on this system";
#else
    const fs::path full = "/dev/full";
#endif
    const fs::path file = files() / "x.tlk";
    makeContainer(file, defText("1110.03"));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"db", "dump", s(file), "Nut.DB"},
          std::vector<std::string>{"info", s(file)},
          std::vector<std::string>{"archive", "list", s(file)}}) {
        SCOPED_TRACE(args[0]);
        auto child = vertek(args, full);
        EXPECT_EQ(child->wait(), 1);
        EXPECT_NE(child->err().find("vertek: No se puede escribir la salida"), std::string::npos)
            << child->err();
    }
    expectNothingLeft();
}

}  // namespace
}  // namespace vertek::test
