// Containers deep in a folder tree, beyond the 260 characters the plain Windows calls take:
// import, save over an existing file, read back, extract and pack, with the working folders
// equally deep.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/AppTestUtil.h"
#include "cli/CliTestUtil.h"
#include "platform/FileLayer.h"
#include "support/RakWriter.h"

namespace vertek::test {
namespace {

namespace fs = std::filesystem;

class LongPathCli : public AppTest {
protected:
    std::string s(const fs::path& p) { return platform::PathToUtf8(p); }

    // A folder made one name at a time through the file layer; `levels` names of 40 letters.
    fs::path deepFolder(const fs::path& base, int levels) {
        fs::path dir = base;
        for (int i = 0; i < levels; ++i) {
            dir /= "carpeta-" + std::to_string(i) + std::string(30, 'x') + "-fin";
            std::error_code ec;
            platform::fileLayer().createPrivateDirectory(dir, ec);
            EXPECT_FALSE(ec) << ec.message() << ": " << s(dir);
        }
        return dir;
    }
    bool isFile(const fs::path& p) {
        const auto st = platform::fileLayer().status(p);
        return st && st->kind == platform::FileKind::Regular;
    }
    int feedsIn(const fs::path& container) {
        const CliResult r = runCli({"db", "dump", s(container), "Ins.DB", "--format", "csv"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return static_cast<int>(std::count(r.out.begin(), r.out.end(), '\n')) - 1;
    }
};

TEST_F(LongPathCli, AContainerBeyondTheShortPathLimitIsWrittenAndReadBack) {
    const fs::path source = files() / "lecheria.rak";
    WriteRak(SampleRak()).Save(source);
    const fs::path deep = deepFolder(files(), 7);
    const fs::path workRoot = deepFolder(root(), 7) / "Vazor";
    ScopedEnv workRootEnv(container::kWorkRootVariable, s(workRoot));
    const fs::path file = deep / "Base.tlk";
    ASSERT_GT(s(file).size(), 300u);
    const int feeds = SampleRak().Insumos.Count();

    // A new file, then a save over it that keeps the previous one as its backup.
    for (int round = 0; round < 2; ++round) {
        const CliResult r = runCli({"import", "rak", s(source), "-o", s(file), "-q"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    EXPECT_TRUE(isFile(deep / "Base.bkp"));
    EXPECT_EQ(feedsIn(file), feeds);
    const CliResult info = runCli({"info", s(file)});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("Ver=1110.03"), std::string::npos) << info.out;
    EXPECT_EQ(runCli({"update", s(file), "-o", s(deep / "Otra.tlk")}).exitCode, 8);

    const CliResult extract = runCli({"archive", "extract", s(file), s(deep / "tablas")});
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_TRUE(isFile(deep / "tablas" / "DB.def"));
    const CliResult pack = runCli({"archive", "pack", s(deep / "tablas"), s(deep / "Copia.tlk")});
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    EXPECT_EQ(feedsIn(deep / "Copia.tlk"), feeds);

    // Nothing of the operations stays in the working root. (The C++ library's folder
    // iterators of mingw cannot list a folder this deep.)
    std::error_code ec;
    EXPECT_EQ(platform::fileLayer().listDirectory(workRoot, ec), std::vector<fs::path>{});
    platform::fileLayer().removeTree(files(), ec);
    EXPECT_FALSE(ec) << ec.message();
    platform::fileLayer().removeTree(root(), ec);
    EXPECT_FALSE(ec) << ec.message();
}

}  // namespace
}  // namespace vertek::test
