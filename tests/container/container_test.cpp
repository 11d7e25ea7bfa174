// The container module: create, open, save and close of TLD/TLK files, working directories
// and the shared database state.

#include <gtest/gtest.h>

#include "container/ContainerTestUtil.h"
#include "platform/DbVersion.h"

namespace vertek::test {
namespace {

namespace fs = std::filesystem;
using container::DBDef;
using container::DBFileName;
using container::DBWorkDir;
using container::Tdmtlk;

using ContainerLifecycle = ContainerTest;

TEST_F(ContainerLifecycle, CreateOpenSaveCloseRoundTrip) {
    const fs::path file = files() / "Base.tlk";
    Tdmtlk dm(prompt);
    EXPECT_EQ(dm.WorkRootDir(), root());
    dm.CreateDatabase(file);
    ASSERT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(listing(files()), std::vector<std::string>{"Base.tlk"});
    EXPECT_EQ(listing(root()), std::vector<std::string>{});  // the create's directory is gone

    ASSERT_TRUE(dm.OpenDatabase(file)) << (prompt.messages.empty() ? "" : prompt.messages[0]);
    EXPECT_EQ(DBFileName, file);
    EXPECT_EQ(DBWorkDir, root() / "Base.000");
    EXPECT_TRUE(dm.db().connected());
    EXPECT_EQ(DBDef.Nombre, "Base.tlk");
    EXPECT_EQ(DBDef.Ver, platform::CurrentDBVersion);

    const std::string before = slurp(file);
    DBDef.Autor = "Fennox Vertek - ";
    dm.SaveDatabase();
    EXPECT_EQ(slurp(files() / "Base.bkp"), before);
    EXPECT_EQ(listing(files()), (std::vector<std::string>{"Base.bkp", "Base.tlk"}));

    dm.CloseDatabase();
    EXPECT_FALSE(dm.db().connected());
    EXPECT_FALSE(fs::exists(root() / "Base.000"));
    EXPECT_TRUE(dm.WorkDirRemoved);
    EXPECT_EQ(DBWorkDir, root() / "Base.000");  // the names of the last database are kept

    Tdmtlk again(prompt);
    ASSERT_TRUE(again.OpenDatabase(file));
    EXPECT_EQ(DBDef.Autor, "Fennox Vertek - ");
    EXPECT_EQ(again.Stage, 0);
}

}  // namespace
}  // namespace vertek::test
