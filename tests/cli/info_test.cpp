/*
 * Runs the info command on a folder that holds a DB.def and checks the key=value lines it prints;
 * the second test covers a folder without DB.def, a folder that does not exist and a missing
 * argument.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "cli/CliTestUtil.h"
#include "support/Files.h"
#include "support/TempDir.h"

using vertek::test::runCli;
using vertek::test::TempDir;
using vertek::test::writeFile;

namespace {

TEST(InfoCommand, PrintsTheDescriptionAsKeyValueLines) {
    TempDir dir;
    // The input has CRLF lines, a Windows-1252 "ó" byte, a quoted Autor and a comma in Ver; the
    // output has LF lines, UTF-8, no quotes, no section headers, "Ver=1110.01" with a dot, and its
    // own key order, with Acceso and Ver last.
    writeFile(
        dir / "DB.def",
        "[User]\r\nNombre=Raci\xF3n.tlk\r\nAutor=\"Fennox Vertek - \"\r\nComentario=Importado\r\n"
        "[Sec]\r\nPassword=0\r\nAcceso=1\r\n"
        "[Def]\r\nVer=1110,01\r\nPrecio=3\r\nMS=4\r\nCategoria=-1\r\nEnBaseFresca=0\r\n");
    const auto r = runCli({"info", dir.path().string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "Nombre=Raci\u00F3n.tlk\nAutor=Fennox Vertek - \nComentario=Importado\n"
              "Password=0\nPrecio=3\nMS=4\nCategoria=-1\nEnBaseFresca=0\nAcceso=1\nVer=1110.01\n");

    // A version with four decimals is printed as written.
    writeFile(dir / "DB.def", "[Def]\nVer=1110.0349\n");
    EXPECT_NE(runCli({"info", dir.path().string()}).out.find("\nVer=1110.0349\n"),
              std::string::npos);
}

TEST(InfoCommand, MissingDescriptionFails) {
    TempDir dir;
    auto r = runCli({"info", dir.path().string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vertek: No description file DB.def in " + dir.path().string() + "\n");

    // A path that does not exist is reported as "Not a directory".
    r = runCli({"info", (dir / "nowhere").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Not a directory"), std::string::npos);

    EXPECT_EQ(runCli({"info"}).exitCode, 2);
}

}  // namespace
