// vertek new read back by pxlib, apart from the other container tests so that those run where
// pxlib is missing.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/CliTestUtil.h"
#include "container/Container.h"
#include "db/Schema.h"
#include "support/ContainerFiles.h"
#include "support/PxlibReader.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace vertek::test {
namespace {

namespace fs = std::filesystem;

// The tables of a new container, extracted, read by an independent Paradox reader.
TEST(ContainerPxlib, NewContainerTablesOpenInPxlib) {
    TempDir tmp{"vertek-container-pxlib"};
    const ScopedEnv workRoot(container::kWorkRootVariable, (tmp / "Vazor").string());
    const fs::path file = tmp / "Base.tlk";
    ASSERT_EQ(runCli({"new", file.string()}).exitCode, 0);
    const fs::path out = tmp / "out";
    test::extractContainer(file, out);
    EXPECT_TRUE(fs::is_regular_file(out / "DB.def"));
    for (const auto& decl : db::schemaTables()) {
        SCOPED_TRACE(std::string(decl.fileName));
        const PxTable t = readWithPxlib(out / std::string(decl.fileName));
        EXPECT_TRUE(t.opened);
        EXPECT_TRUE(t.errors.empty()) << (t.errors.empty() ? "" : t.errors[0]);
        EXPECT_EQ(t.fields.size(), decl.fields.size());
    }
}

}  // namespace
}  // namespace vertek::test
