#include <gtest/gtest.h>

#include "cli/CliTestUtil.h"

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
