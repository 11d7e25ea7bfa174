// The Blowfish enciphering of archive blocks, pinned to fixed bytes: known answers for keys of
// every length a user can type (empty, 1 to 56 bytes, longer than 56, a weak key), and an
// enciphered archive kept from an earlier build that must go on reading with its key only.

#include <gtest/gtest.h>

#include <string>

#include "archive/ArchiveTestUtil.h"
#include "archive/Archiver.h"
#include "archive/BlockCodec.h"
#include "support/TempDir.h"

using namespace vertek::archive;
using namespace vertek::test;
namespace fs = std::filesystem;

namespace {

std::string fromHex(const std::string& hex) {
    std::string s;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        s += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return s;
}

std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : bytes) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

}  // namespace

// Each stored block is the enciphered bytes and a padding byte (0 here: whole blocks). The
// two-block plaintexts differ block to block, so a chained mode would not give these bytes.
TEST(Blowfish, KnownAnswersForEveryKeyLength) {
    const std::string plain = "00112233445566778899aabbccddeeff";
    const std::string key56 = "Una clave de cincuenta y seis bytes: lo mas que se usa!!";
    ASSERT_EQ(key56.size(), 56u);
    struct Case {
        const char* what;
        std::string key;
        std::string plainHex;
        std::string cipherHex;
    } cases[] = {
        // Two published Blowfish vectors.
        {"published, zero key", fromHex("0000000000000000"), "0000000000000000",
         "4ef997456198dd78"},
        {"published", fromHex("fedcba9876543210"), "0123456789abcdef", "0aceab0fc6a0a28d"},
        // An empty key is keyed as the single byte 0.
        {"empty", "", plain, "6b650d96ecd76d01727b964f0ca317a8"},
        {"1 byte 0", std::string(1, '\0'), plain, "6b650d96ecd76d01727b964f0ca317a8"},
        {"1 byte", "K", plain, "d5b4bd22da2b75a319a2115ba6f34fe1"},
        {"4 bytes", "clav", plain, "cc4b10dddd87b52e9d9ee780d1769701"},
        {"8 bytes", "Contrase", plain, "f2f8cfb561f3dcea5dd4b6d7d4cabb70"},
        {"16 bytes", "clave de prueba!", plain, "caf60e514f55445f41376e80e065be14"},
        {"56 bytes", key56, plain, "c6333c43fd0eb1442a070775afd2d12b"},
        // Blowfish takes at most 56 bytes: the rest of a longer key is not used.
        {"62 bytes", key56 + "+resto", plain, "c6333c43fd0eb1442a070775afd2d12b"},
        // Its key schedule repeats an S-box entry; it is accepted and enciphers all the same.
        {"weak", "clave8749", plain, "4f2cb3f836440171f4c703963885c309"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BlowfishCipher cipher;
        cipher.setKey(c.key);
        ASSERT_TRUE(cipher.hasKey());
        const std::string p = fromHex(c.plainHex);
        std::string stored(p.size() + 8, '\0');
        const std::size_t n =
            cipher.encrypt(reinterpret_cast<unsigned char*>(stored.data()), ubytes(p), p.size());
        stored.resize(n);
        EXPECT_EQ(toHex(stored), c.cipherHex + "00");
        std::string back(stored.size(), '\0');
        const auto m =
            cipher.decrypt(reinterpret_cast<unsigned char*>(back.data()), ubytes(stored), n);
        ASSERT_TRUE(m);
        EXPECT_EQ(toHex(back.substr(0, *m)), c.plainHex);
    }
}

// A solid, compressed archive in 1024-byte blocks with oEncryptFiles under "clave de prueba",
// written before the cipher library changed: a compressible table of several blocks and an
// incompressible file stored raw, inside an enciphered inner archive.
TEST(Blowfish, ArchiveWrittenBeforeStillReadsWithItsKeyOnly) {
    TempDir tmp;
    const fs::path file = tmp / "c.tld";
    fs::copy_file(fs::path(VERTEK_SOURCE_DIR) / "tests/archive/data/enciphered-before.arc", file);
    const auto outer = parseArchive(readFile(file));
    ASSERT_EQ(outer.entries.size(), 1u);
    EXPECT_NE(outer.entries[0].entry.Flags & ffCrypted, 0);

    struct Case {
        std::string key;
        std::string error;
    } cases[] = {
        {"clave de prueba", ""},
        {"clave de prueba ", "El archivo no podra desencriptarse. Introdujo una clave invalida"},
        {"clave8749", "El archivo no podra desencriptarse. Introdujo una clave invalida"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        fs::remove_all(tmp / "out");
        TArchiver a;
        setContainerSettings(a);
        a.ErrorAction = TErrorAction::eaAbort;
        a.DefaultPrompt().key = c.key;
        a.SetFileName(file.string());
        a.ExtractPath = (tmp / "out").string();
        std::string error;
        try {
            a.ExtractAll();
        } catch (const std::exception& e) {
            error = e.what();
        }
        a.Close();
        EXPECT_EQ(error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(readFile(tmp / "out" / "tabla.db"), tableLike(6000, 7));
            EXPECT_EQ(readFile(tmp / "out" / "notas.txt"), pattern(900, 3));
        }
    }
}
