// vertek new, and info / db dump reading a container file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>

#include "archive/Archiver.h"
#include "cli/CliTestUtil.h"
#include "container/Container.h"
#include "db/Schema.h"
#include "support/ContainerFiles.h"
#include "support/Files.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace vertek::test {
namespace {

namespace fs = std::filesystem;

// True for a folder that is missing or empty. The tests use it to show a command left nothing in
// the work root.
bool isEmptyFolder(const fs::path& dir) { return !fs::exists(dir) || fs::is_empty(dir); }

class ContainerCli : public ::testing::Test {
protected:
    // Each test points the work-root variable at a folder inside its own temporary directory.
    void SetUp() override { workRootEnv_.emplace(container::kWorkRootVariable, workRoot.string()); }
    // Restores the variable in TearDown. Otherwise workRootEnv_, declared before tmp, would be
    // destroyed only after tmp.
    void TearDown() override { workRootEnv_.reset(); }
    std::optional<ScopedEnv> workRootEnv_;

    TempDir tmp{"vertek-container-cli"};
    fs::path workRoot = tmp / "Vazor";
    fs::path file = tmp / "Base.tlk";
};

TEST_F(ContainerCli, NewWritesAContainerAndRefusesAnExistingFile) {
    auto r = runCli({"new", file.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string bytes = readFile(file);
    EXPECT_FALSE(bytes.empty());
    // Creating a container leaves no files in the work root.
    EXPECT_TRUE(isEmptyFolder(workRoot));

    r = runCli({"new", file.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "vertek: file already exists: " + file.string() + "\n");
    // Refusing an existing file leaves its bytes untouched.
    EXPECT_EQ(readFile(file), bytes);

    r = runCli({"new", (tmp / "missing" / "x.tld").string()});
    EXPECT_EQ(r.exitCode, 1);
    // A missing parent folder is reported as an error and is not created.
    EXPECT_FALSE(fs::exists(tmp / "missing"));
}

TEST_F(ContainerCli, InfoAndDumpReadAContainerWithoutChangingIt) {
    ASSERT_EQ(runCli({"new", file.string()}).exitCode, 0);
    const std::string bytes = readFile(file);

    auto r = runCli({"info", file.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // 16 characters: "Nombre=" (7), "Base.tlk" (8) and the newline (1).
    EXPECT_EQ(r.out.substr(0, 16), "Nombre=Base.tlk\n");
    EXPECT_NE(r.out.find("\nVer=1110.03\n"), std::string::npos);

    r = runCli({"db", "dump", file.string(), "ti", "--format", "csv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 14), "Codigo,Nombre\n");
    const auto json = nlohmann::json::parse(runCli({"db", "dump", file.string(), "TN"}).out);
    // A new container's TN table holds seven seed rows.
    EXPECT_EQ(json["rows"].size(), 7u);

    r = runCli({"db", "dump", file.string(), "NOPE"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("table NOPE not found"), std::string::npos);

    EXPECT_EQ(readFile(file), bytes);
    // Only the container and the work-root folder may exist in tmp afterwards.
    for (const auto& e : fs::directory_iterator(tmp.path()))
        EXPECT_TRUE(e.path() == file || e.path() == workRoot) << e.path();
    EXPECT_TRUE(isEmptyFolder(workRoot));
}

TEST_F(ContainerCli, AFileThatIsNoContainerIsReported) {
    std::ofstream(file) << "plain text";
    for (auto args : {std::vector<std::string>{"info", file.string()},
                      std::vector<std::string>{"db", "dump", file.string(), "NUT"}}) {
        const auto r = runCli(args);
        EXPECT_EQ(r.exitCode, 1);
        // Whatever precedes it, stderr must end with this line, and the size check makes sure
        // something does precede it.
        const std::string last = "\nNo existe el archivo " + file.string() + "\n";
        ASSERT_GT(r.err.size(), last.size());
        EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last) << r.err;
        EXPECT_EQ(r.err.substr(0, 7), "vertek:");
    }
    EXPECT_EQ(readFile(file), "plain text");
    EXPECT_TRUE(isEmptyFolder(workRoot));
}

TEST_F(ContainerCli, HelpEndsWithTheWorkingRoot) {
    const auto r = runCli({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    const std::string note = "VERTEK_WORKROOT";
    ASSERT_NE(r.out.find(note), std::string::npos);
    // The "(now: ...)" text is searched for only after the variable's name, so it must follow that
    // name.
    EXPECT_NE(r.out.find("(now: " + workRoot.string() + ")", r.out.find(note)), std::string::npos);
    // Printing help reports the work root without creating it.
    EXPECT_FALSE(fs::exists(workRoot));
}

}  // namespace
}  // namespace vertek::test
