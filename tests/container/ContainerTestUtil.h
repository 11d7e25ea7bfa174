#pragma once
// Fixture for the container module tests: a scratch folder holding the working root (also
// named by VERTEK_WORKROOT, so nothing is made beside the test executable) and the user's
// files, a prompt that records what it showed, and the shared database state reset.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/ArchiverPrompt.h"
#include "container/Container.h"
#include "support/TempDir.h"

namespace vertek::test {

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void spit(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The names in a folder, sorted.
inline std::vector<std::string> listing(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root());
        std::filesystem::create_directories(files());
        ::setenv(container::kWorkRootVariable, root().c_str(), 1);
        container::DBFileName.clear();
        container::DBWorkDir.clear();
        container::DBDef = {};
    }
    void TearDown() override { ::unsetenv(container::kWorkRootVariable); }

    std::filesystem::path root() const { return tmp_.path() / "Vazor"; }
    std::filesystem::path files() const { return tmp_.path() / "files"; }

    TempDir tmp_{"vertek-container"};
    archive::UnattendedPrompt prompt;
};

}  // namespace vertek::test
